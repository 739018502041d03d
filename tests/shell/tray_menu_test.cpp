/*
 * Chooses tray menu items by id and checks what follows in the fake platform's log. The Codex
 * items run a command on the serial executor and bring their result back through the main loop, so
 * those tests must pump it with settles before looking. The login and repair switches are checked
 * right after the choice, with no pumping.
 */
#include "shell/tray_menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "fake_platform.h"
#include "store/pages_store.h"
#include "support/temp_dir.h"
#include "surface/names.h"

namespace ostrel::shell {
namespace {

using commands::CallContext;
using commands::CommandMode;
using commands::CommandResult;
using ::testing::ElementsAre;
using testing::FakePlatform;

// Members are destroyed in reverse order, so `stores` goes before the folder it was opened on, and
// `executor` before the commands and platform used with it.
class TrayMenu : public ::testing::Test {
 protected:
  TrayMenu() {
    commands.add("install_codex_config", CommandMode::serial,
                 [this](const nlohmann::json&, const CallContext&) -> CommandResult {
                   // Written on the executor's thread; the test reads it only after settles has
                   // seen the result arrive through the locked main queue.
                   ran_on = std::this_thread::get_id();
                   return std::unexpected(std::string("没有已保存的配置"));
                 });
    commands.add("clear_codex_config", CommandMode::serial,
                 [](const nlohmann::json&, const CallContext&) -> CommandResult {
                   // An answer with applied false is still a success, so the cleared event
                   // follows.
                   return nlohmann::json{{"applied", false}};
                 });
  }
  void choose(std::string_view id) { on_tray_menu_item(id, p, commands, executor, login, stores); }
  bool settles() {
    // "focus main" is the last step of showing the main window. A log that already ends with it
    // from an earlier choice would satisfy this at once.
    return p.pump_until([this] { return !p.log.empty() && p.log.back() == "focus main"; });
  }
  FakePlatform p;
  commands::CommandSet commands;
  SerialExecutor executor;
  std::thread::id ran_on;
  // Without its functions this means that there is no login item, so the menu leaves the entry
  // out.
  LoginItem login;
  ostrel::testing::TempDir data;
  // The scheduler drops each task it is given, so no timed save runs during a test.
  store::StoreRegistry stores{data.path(), [](std::chrono::milliseconds, std::function<void()>) {}};
};

// "id text" for each entry, with "[x]" before a check item's text.
std::vector<std::string> described(const std::vector<TrayMenuEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries)
    out.push_back(std::string(e.id) + " " + (e.check ? "[x]" : "") + std::string(e.text));
  return out;
}

TEST_F(TrayMenu, ItemsInOrderWithStartAtLoginAboveQuitWhereThereIsOne) {
  EXPECT_THAT(
      described(tray_menu_entries(login)),
      ElementsAre("show 打开", "usage 查看用量", "install 安装 Codex 配置", "clear 清除 Codex 配置",
                  "autorepair [x]自动恢复 Codex 接入", "quit 退出"));
  // Supplying the two functions is what makes the entry appear, just above quit.
  login = {.enabled = [] { return true; },
           .set_enabled = [](bool) { return std::expected<void, commands::Rejection>(); }};
  EXPECT_THAT(
      described(tray_menu_entries(login)),
      ElementsAre("show 打开", "usage 查看用量", "install 安装 Codex 配置", "clear 清除 Codex 配置",
                  "autorepair [x]自动恢复 Codex 接入", "autostart [x]开机启动", "quit 退出"));
}

// Stands in for the system's login item with a plain bool. A non-empty error text makes reading or
// writing fail. The base constructor runs first, and this one then replaces its empty `login`.
class StartAtLogin : public TrayMenu {
 protected:
  StartAtLogin() {
    login = {.enabled = [this]() -> std::expected<bool, commands::Rejection> {
               if (!read_error.empty())
                 return std::unexpected(read_error);
               return on;
             },
             .set_enabled = [this](bool wanted) -> std::expected<void, commands::Rejection> {
               // A failed write returns before `on` changes, so a later read still gives the real
               // state.
               if (!write_error.empty())
                 return std::unexpected(write_error);
               on = wanted;
               return {};
             }};
  }
  bool on = false;
  std::string read_error;
  std::string write_error;
};

TEST_F(StartAtLogin, ChoosingTheItemSwitchesItAndMarksTheOutcome) {
  show_login_item_state(p, login);
  choose("autostart");
  EXPECT_TRUE(on);
  choose("autostart");
  EXPECT_FALSE(on);
  // The first mark comes from show_login_item_state with the switch off; each choice then adds the
  // mark for its new state.
  EXPECT_THAT(p.log, ElementsAre("uncheck autostart", "check autostart", "uncheck autostart"));
}

TEST_F(StartAtLogin, AFailureKeepsTheMarkTrueAndGoesToTheStatusLine) {
  on = true;
  write_error = "无法删除 x: 权限不够";
  // The item is on, so this tries to switch it off and fails; the mark is set to on again,
  // matching what a read returns.
  choose("autostart");
  EXPECT_TRUE(on);
  EXPECT_THAT(p.log,
              ElementsAre("check autostart", "emit * codex-config-error \"无法删除 x: 权限不够\"",
                          "hide tray-panel", "unminimise main", "show main", "focus main"));

  p.log.clear();
  // write_error is still set, yet the message expected below is the read error. With the state
  // unknown the mark is cleared.
  read_error = "无法读取 x";
  choose("autostart");
  EXPECT_THAT(p.log, ElementsAre("uncheck autostart", "emit * codex-config-error \"无法读取 x\"",
                                 "hide tray-panel", "unminimise main", "show main", "focus main"));
}

TEST_F(TrayMenu, TheRepairSwitchIsOnUntilTurnedOffAndKeptInThePagesStore) {
  show_repair_switch_state(p, stores);
  choose("autorepair");
  EXPECT_FALSE(store::repair_switch_on(stores));
  // Turning it off stores an explicit false. The store started without the key, and that counted
  // as on, which is why the first mark is a check.
  EXPECT_EQ((*stores.store(surface::kPagesStoreFile))
                ->get(surface::native_only::kCodexAutoRepairStoreKey),
            false);
  choose("autorepair");
  EXPECT_TRUE(store::repair_switch_on(stores));
  EXPECT_THAT(p.log, ElementsAre("check autorepair", "uncheck autorepair", "check autorepair"));
}

TEST_F(TrayMenu, WithoutALoginItemTheIdDoesNothing) {
  choose("autostart");
  // Neither choosing the item nor marking its state may touch the platform when there is no login
  // item.
  show_login_item_state(p, login);
  EXPECT_TRUE(p.log.empty());
}

TEST_F(TrayMenu, ShowAndUsageBothBringTheMainWindow) {
  for (auto id : {"show", "usage"}) {
    // The log keeps growing, so it is cleared to compare each id's own calls.
    p.log.clear();
    choose(id);
    EXPECT_THAT(p.log,
                ElementsAre("hide tray-panel", "unminimise main", "show main", "focus main"));
  }
}

TEST_F(TrayMenu, FailedInstallEmitsTheErrorThenShowsMain) {
  choose("install");
  // The command fails on another thread, so the log is complete only once its result has been
  // pumped.
  ASSERT_TRUE(settles());
  EXPECT_THAT(p.log, ElementsAre("emit * codex-config-error \"没有已保存的配置\"",
                                 "hide tray-panel", "unminimise main", "show main", "focus main"));
  EXPECT_NE(ran_on, std::this_thread::get_id());  // on the executor, not the main loop
}

TEST_F(TrayMenu, SuccessfulClearEmitsCleared) {
  choose("clear");
  ASSERT_TRUE(settles());
  // Only the first entry is compared; settles has already seen the main window focused after it.
  EXPECT_EQ(p.log.front(), "emit * codex-config-cleared null");
}

TEST_F(TrayMenu, MissingOperationIsReportedAsAnError) {
  // An empty set is passed in place of the fixture's commands, so the lookup itself fails. That
  // error takes the same way to the user as a failing command.
  commands::CommandSet empty;
  on_tray_menu_item("install", p, empty, executor, login, stores);
  ASSERT_TRUE(settles());
  EXPECT_EQ(p.log.front(), "emit * codex-config-error \"command install_codex_config not found\"");
}

TEST_F(TrayMenu, QuitExitsWithZeroAndUnknownIdsDoNothing) {
  choose("nothing");
  EXPECT_TRUE(p.log.empty());
  choose("quit");
  // An empty optional never equals 0, so this also fails if exit was not called.
  EXPECT_EQ(p.exit_code, 0);
}

}  // namespace
}  // namespace ostrel::shell
