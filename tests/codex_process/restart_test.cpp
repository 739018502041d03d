/*
 * A restart first ends what is running, then pauses if something was ended, then tries ways to
 * start codex until one works. These tests script the tools through FakeWorld and compare its log,
 * so they pin the order of commands as well as the outcome. A tool that exits with non-zero
 * usually means "not there" and the sequence moves on, but a failing pkill or a tool that cannot
 * start ends it with an error.
 */
#include "codex_process/restart.h"

#include <gtest/gtest.h>

#include "codex_process/start_macos.h"
#include "fake_world.h"

namespace ostrel::codex_process {
namespace {

using testing::answer_exit;
using testing::answer_ok;
using testing::cannot_start;
using testing::FakeWorld;

// These strings are both keys of the answer table and expected log lines. They are arguments
// joined with spaces, with no shell quoting, so they must match FakeWorld's command_line exactly.
const std::string quit = "osascript -e tell application id \"com.openai.codex\" to quit";
const std::string pgrep = "pgrep -x codex";
const std::string pkill = "pkill -x codex";
const std::string open_by_id = "open -b com.openai.codex";
// Pauses are logged by the fake and take no real time.
const std::string pause = "sleep 400ms";

// The four messages correspond to the four combinations of killed and started.
const std::string restarted = "已重启 ChatGPT/Codex，新配置已生效";
const std::string started_only = "已启动 ChatGPT/Codex，新配置已生效";
const std::string killed_only = "已结束旧进程，但未能自动启动；请手动打开 ChatGPT（Codex）桌面端";
const std::string nothing = "未检测到 ChatGPT/Codex 桌面端或 CLI；配置已写入，请手动启动";

struct MessageRow {
  bool quit_accepted;
  bool app_launches;
  RestartOutcome expected;
};

// An accepted quit is what makes killed true here, since pgrep is left out of the table and exits
// with 1. The pause gives an ended process time to go away, so without a kill there must be none.
TEST(RestartCodex, ChoosesTheMessageFromKilledAndStartedAndPausesOnlyAfterAKill) {
  const std::vector<MessageRow> rows{
      {true, true, {true, true, restarted}},
      {false, true, {false, true, started_only}},
      {true, false, {true, false, killed_only}},
      {false, false, {false, false, nothing}},
  };
  for (const MessageRow& row : rows) {
    SCOPED_TRACE(row.expected.message);
    FakeWorld world;
    if (row.quit_accepted)
      world.answer(quit, answer_ok());
    if (row.app_launches)
      world.answer(open_by_id, answer_ok());
    auto outcome = restart_codex(world, RestartRecipe::macos);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, row.expected);
    EXPECT_EQ(world.logged(pause), row.quit_accepted);
  }
}

// The log shows the full fallback chain on macOS. pkill is missing because pgrep found no process,
// and the CLI is looked up last, after the ways to open the desktop app.
TEST(RestartCodex, WithNothingInstalledTriesEveryWayInOrderWithoutPausing) {
  FakeWorld world;
  world.home = "/Users/u";
  auto outcome = restart_codex(world, RestartRecipe::macos);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, (RestartOutcome{false, false, nothing}));
  const std::vector<std::string> expected{quit,          pgrep,           open_by_id,
                                          "open codex:", "open -a Codex", "/usr/bin/which codex"};
  EXPECT_EQ(world.log, expected);
}

TEST(RestartCodex, EndsARunningCliPausesThenPrefersTheDesktopApp) {
  FakeWorld world;
  // A usable CLI is present on purpose: the log must end with the open by id, proving that the
  // desktop app is preferred and the CLI is not launched as well.
  world.env_vars["CODEX_BIN"] = "/usr/local/bin/codex";
  world.regular_files.insert("/usr/local/bin/codex");
  world.answer(pgrep, answer_ok("4242\n"));
  world.answer(pkill, answer_ok());
  world.answer(open_by_id, answer_ok());
  auto outcome = restart_codex(world, RestartRecipe::macos);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, (RestartOutcome{true, true, restarted}));
  const std::vector<std::string> expected{quit, pgrep, pkill, pause, open_by_id};
  EXPECT_EQ(world.log, expected);
  // Call 0 is the quit request, whose output is thrown away; call 1 is pgrep, whose output is
  // captured.
  EXPECT_EQ(world.calls[1].streams, Streams::capture);
  EXPECT_EQ(world.calls[0].streams, Streams::discard);
}

// Once pgrep reports a process, every pkill result other than success is an error, even exit 1
// with no text. The detail comes from its error output, trimmed, with invalid bytes replaced by
// U+FFFD so that it stays valid Unicode.
TEST(RestartCodex, FailuresOfTheProcessToolsEndTheCommand) {
  struct Case {
    RunResult pgrep_result;
    RunResult pkill_result;
    Error error;
  };
  ProgramExit pkill_timed_out;
  pkill_timed_out.timed_out = true;
  const std::vector<Case> cases{
      {cannot_start("No such file or directory (os error 2)"),
       answer_ok(),
       {Code::tool_not_started, "pgrep", "No such file or directory (os error 2)"}},
      {answer_ok(),
       cannot_start("Permission denied (os error 13)"),
       {Code::tool_not_started, "pkill", "Permission denied (os error 13)"}},
      // The process ended between pgrep and pkill.
      {answer_ok(), answer_exit(1), {Code::cli_not_ended, {}, ""}},
      {answer_ok(),
       answer_exit(3, "  pkill: killing pid 7 failed: Operation not permitted\n"),
       {Code::cli_not_ended, {}, "pkill: killing pid 7 failed: Operation not permitted"}},
      {answer_ok(), answer_exit(1, "bad \xFF byte"), {Code::cli_not_ended, {}, "bad \uFFFD byte"}},
      // A pkill that outlives its time limit fails as a non-zero exit does.
      {answer_ok(), pkill_timed_out, {Code::cli_not_ended, {}, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.error));
    // Both recipes share the step that ends the CLI, so the same errors must come out of each.
    for (RestartRecipe recipe : {RestartRecipe::macos, RestartRecipe::linux}) {
      FakeWorld world;
      // On macOS the app has already accepted the quit before the CLI step fails, and still no
      // pause or start may follow.
      world.answer(quit, answer_ok());
      world.answer(pgrep, c.pgrep_result);
      world.answer(pkill, c.pkill_result);
      world.answer(open_by_id, answer_ok());
      auto outcome = restart_codex(world, recipe);
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error(), c.error);
      // Nothing is started after a failure, and nothing waits.
      EXPECT_FALSE(world.logged(pause));
      EXPECT_FALSE(world.logged(open_by_id));
    }
  }
}

// The quit has succeeded, but the outcome is an error and not killed_only. Failing to start `open`
// counts as a failure of the restart, whereas `open` exiting with non-zero only moves on to the
// next way.
TEST(RestartCodex, AStartFailureIsTheCommandsFailure) {
  FakeWorld world;
  world.answer(quit, answer_ok());
  world.existing.insert("/Applications/ChatGPT.app");
  world.answer("open /Applications/ChatGPT.app", cannot_start("Exec format error (os error 8)"));
  auto outcome = restart_codex(world, RestartRecipe::macos);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), (Error{Code::app_not_opened, "/Applications/ChatGPT.app",
                                    "Exec format error (os error 8)"}));
}

// The log begins with pgrep, so no osascript request was made. The pause still follows the kill,
// and the CLI lookup finds nothing, which gives killed without started.
TEST(RestartCodex, OnLinuxEndsTheCliTheSameWayWithoutAskingAnyAppToQuit) {
  FakeWorld world;
  world.answer(pgrep, answer_ok());
  world.answer(pkill, answer_ok());
  auto outcome = restart_codex(world, RestartRecipe::linux);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, (RestartOutcome{true, false, killed_only}));
  const std::vector<std::string> expected{pgrep, pkill, pause, "/usr/bin/which codex"};
  EXPECT_EQ(world.log, expected);
}

// The comparison is on text, so the key order is checked too, which comparing parsed objects would
// not do.
TEST(RestartOutcomeJson, HasItsThreeKeysInOrder) {
  const RestartOutcome outcome{true, false, "已结束旧进程"};
  EXPECT_EQ(to_json(outcome).dump(), R"({"killed":true,"started":false,"message":"已结束旧进程"})");
}

}  // namespace
}  // namespace ostrel::codex_process
