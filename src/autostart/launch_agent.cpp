/*
 * Keeps the login switch as a single file: the agent is on when its property list exists and off
 * when it does not. The caller gets the path from launch_agent_path and hands it to the other
 * functions, which hold no state. Nothing here loads or unloads the agent in launchd, so a change
 * counts from the next login.
 */
#include "autostart/launch_agent.h"

#include <system_error>

#include "fs/atomic_write.h"
#include "fs/os_error.h"
#include "fs/user_home.h"
#include "product/product.h"

namespace ostrel::autostart {

namespace fs = std::filesystem;

std::expected<fs::path, Error> launch_agent_path() {
  auto home = ostrel::fs::user_home();
  if (!home)
    return std::unexpected(Error{Code::no_home, {}, {}});
  return fs::path(*home) / "Library" / "LaunchAgents" /
         (std::string(product::kIdentifier) + ".plist");
}

// The label is the identifier plus ".login", while `open -b` gets the bare identifier. It goes
// into the XML unescaped, so it must hold no markup characters such as & or <.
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

// A missing file is a plain false. ec is set only when the file's state cannot be found out, for
// example behind a folder that may not be searched.
std::expected<bool, Error> launch_agent_enabled(const fs::path& agent) {
  std::error_code ec;
  const bool there = fs::exists(agent, ec);
  if (ec)
    return std::unexpected(
        Error{Code::read_failed, agent.string(), ostrel::fs::os_error(ec.value())});
  return there;
}

std::expected<void, Error> enable_launch_agent(const fs::path& agent) {
  std::error_code ec;
  // A home may have no LaunchAgents folder yet; one that is already there is no error.
  fs::create_directories(agent.parent_path(), ec);
  if (ec) {
    return std::unexpected(Error{Code::create_directory_failed, agent.parent_path().string(),
                                 ostrel::fs::os_error(ec.value())});
  }
  if (auto written = ostrel::fs::write_atomic(agent, launch_agent_text()); !written)
    return std::unexpected(
        Error{Code::write_failed, agent.string(), ostrel::fs::os_error(written.error())});
  return {};
}

std::expected<void, Error> disable_launch_agent(const fs::path& agent) {
  std::error_code ec;
  // remove reports no error when nothing is there, so switching off twice succeeds.
  fs::remove(agent, ec);
  if (ec)
    return std::unexpected(
        Error{Code::remove_failed, agent.string(), ostrel::fs::os_error(ec.value())});
  return {};
}

}  // namespace ostrel::autostart
