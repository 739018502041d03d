#include "autostart/launch_agent.h"

#include <system_error>

#include "fs/atomic_write.h"
#include "fs/os_error.h"
#include "fs/user_home.h"
#include "product/product.h"

namespace ostrel::autostart {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> launch_agent_path() {
  auto home = ostrel::fs::user_home();
  if (!home)
    return std::unexpected(std::string("找不到用户主目录，无法设置开机启动"));
  return fs::path(*home) / "Library" / "LaunchAgents" /
         (std::string(product::kIdentifier) + ".plist");
}

std::string launch_agent_text() {
  const std::string id(product::kIdentifier);
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>Label</key>
  <string>)" +
         id +
         R"(.login</string>
  <key>ProgramArguments</key>
  <array>
    <string>/usr/bin/open</string>
    <string>-b</string>
    <string>)" +
         id +
         R"(</string>
  </array>
  <key>RunAtLoad</key>
  <true/>
  <key>LimitLoadToSessionType</key>
  <string>Aqua</string>
</dict>
</plist>
)";
}

std::expected<bool, std::string> launch_agent_enabled(const fs::path& agent) {
  std::error_code ec;
  const bool there = fs::exists(agent, ec);
  if (ec)
    return std::unexpected("无法读取 " + agent.string() + ": " + ostrel::fs::os_error(ec.value()));
  return there;
}

std::expected<void, std::string> enable_launch_agent(const fs::path& agent) {
  std::error_code ec;
  fs::create_directories(agent.parent_path(), ec);
  if (ec) {
    return std::unexpected("无法创建目录 " + agent.parent_path().string() + ": " +
                           ostrel::fs::os_error(ec.value()));
  }
  if (auto written = ostrel::fs::write_atomic(agent, launch_agent_text()); !written)
    return std::unexpected("无法写入 " + agent.string() + ": " +
                           ostrel::fs::os_error(written.error()));
  return {};
}

std::expected<void, std::string> disable_launch_agent(const fs::path& agent) {
  std::error_code ec;
  fs::remove(agent, ec);
  if (ec)
    return std::unexpected("无法删除 " + agent.string() + ": " + ostrel::fs::os_error(ec.value()));
  return {};
}

}  // namespace ostrel::autostart
