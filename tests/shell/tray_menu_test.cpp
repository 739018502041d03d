#include "shell/tray_menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "fake_platform.h"

namespace ostrel::shell {
namespace {

using commands::CallContext;
using commands::CommandMode;
using commands::CommandResult;
using ::testing::ElementsAre;
using testing::FakePlatform;

class TrayMenu : public ::testing::Test {
 protected:
  TrayMenu() {
    commands.add("install_codex_config", CommandMode::serial,
                 [this](const nlohmann::json&, const CallContext&) -> CommandResult {
                   ran_on = std::this_thread::get_id();
                   return std::unexpected(std::string("没有已保存的配置"));
                 });
    commands.add("clear_codex_config", CommandMode::serial,
                 [](const nlohmann::json&, const CallContext&) -> CommandResult {
                   return nlohmann::json{{"applied", false}};
                 });
  }
  void choose(std::string_view id) { on_tray_menu_item(id, p, commands, executor); }
  bool settles() {
    return p.pump_until([this] { return !p.log.empty() && p.log.back() == "focus main"; });
  }
  FakePlatform p;
  commands::CommandSet commands;
  SerialExecutor executor;
  std::thread::id ran_on;
};

TEST_F(TrayMenu, ItemsInOrder) {
  ASSERT_EQ(kTrayMenu.size(), 5u);
  EXPECT_EQ(kTrayMenu[0].id, "show");
  EXPECT_EQ(kTrayMenu[2].text, "安装 Codex 配置");
  EXPECT_EQ(kTrayMenu[3].text, "清除 Codex 配置");
  EXPECT_EQ(kTrayMenu[4].text, "退出");
}

TEST_F(TrayMenu, ShowAndUsageBothBringTheMainWindow) {
  for (auto id : {"show", "usage"}) {
    p.log.clear();
    choose(id);
    EXPECT_THAT(p.log,
                ElementsAre("hide tray-panel", "unminimise main", "show main", "focus main"));
  }
}

TEST_F(TrayMenu, FailedInstallEmitsTheErrorThenShowsMain) {
  choose("install");
  ASSERT_TRUE(settles());
  EXPECT_THAT(p.log, ElementsAre("emit * codex-config-error \"没有已保存的配置\"",
                                 "hide tray-panel", "unminimise main", "show main", "focus main"));
  EXPECT_NE(ran_on, std::this_thread::get_id());  // on the executor, not the main loop
}

TEST_F(TrayMenu, SuccessfulClearEmitsCleared) {
  choose("clear");
  ASSERT_TRUE(settles());
  EXPECT_EQ(p.log.front(), "emit * codex-config-cleared null");
}

TEST_F(TrayMenu, MissingOperationIsReportedAsAnError) {
  commands::CommandSet empty;
  on_tray_menu_item("install", p, empty, executor);
  ASSERT_TRUE(settles());
  EXPECT_EQ(p.log.front(), "emit * codex-config-error \"command install_codex_config not found\"");
}

TEST_F(TrayMenu, QuitExitsWithZeroAndUnknownIdsDoNothing) {
  choose("nothing");
  EXPECT_TRUE(p.log.empty());
  choose("quit");
  EXPECT_EQ(p.exit_code, 0);
}

}  // namespace
}  // namespace ostrel::shell
