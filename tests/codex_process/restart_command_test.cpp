/*
 * The restart is reachable in two ways: as a dispatcher command that answers with JSON, and as a
 * command-line entry point that writes to two streams and returns an exit status. Both take the
 * restart as a callable, so most tests here supply a fixed outcome instead of a fake machine.
 */
#include "codex_process/restart_command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "codex_process/restart.h"
#include "fake_world.h"

namespace ostrel::codex_process {
namespace {

// The dumped text is compared because order matters: alphabetical keys would put message before
// started.
TEST(RestartOutcomeJson, HasItsThreeKeysInOrder) {
  const RestartOutcome outcome{true, false, "已结束旧进程"};
  EXPECT_EQ(to_json(outcome).dump(), R"({"killed":true,"started":false,"message":"已结束旧进程"})");
}

TEST(RestartCommand, RunsTheRestartIgnoringItsArguments) {
  testing::FakeWorld world;
  // Only the open by id is scripted. Asking the app to quit and pgrep both exit with 1, so nothing
  // counts as killed while the start succeeds.
  world.answer("open -b com.openai.codex", testing::answer_ok());
  Dispatcher dispatcher;
  register_restart_command(dispatcher, [&] { return restart_codex(world, Platform::macos); });
  ASSERT_EQ(dispatcher.mode_of("restart_codex"), CommandMode::serial);
  // Command names are matched by exact case.
  EXPECT_EQ(dispatcher.mode_of("Restart_Codex"), std::nullopt);

  for (const nlohmann::json& args : {nlohmann::json::object(), nlohmann::json{{"force", true}}}) {
    auto answer = dispatcher.run_serial("restart_codex", args);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->dump(),
              R"({"killed":false,"started":true,"message":"已启动 ChatGPT/Codex，新配置已生效"})");
  }
}

// The error string reaches the caller as it is, with no code or prefix added.
TEST(RestartCommand, IsRejectedWithTheBareFailureMessage) {
  Dispatcher dispatcher;
  register_restart_command(dispatcher, [] {
    return std::expected<RestartOutcome, std::string>(std::unexpect, "无法执行 pgrep: boom");
  });
  auto answer = dispatcher.run_serial("restart_codex", nlohmann::json::object());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "无法执行 pgrep: boom");
}

// An outcome returns 0 even when nothing was killed or started; only an error returns 1. Each
// message goes to one stream with a line break added, and the other stream stays empty.
TEST(CodexRestartCli, PrintsTheMessageOrTheFailure) {
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(run_codex_restart_cli(out, err,
                                  [] {
                                    return std::expected<RestartOutcome, std::string>(
                                        RestartOutcome{false, false, "未检测到"});
                                  }),
            0);
  EXPECT_EQ(out.str(), "未检测到\n");
  EXPECT_EQ(err.str(), "");

  std::ostringstream out2;
  EXPECT_EQ(run_codex_restart_cli(out2, err,
                                  [] {
                                    return std::expected<RestartOutcome, std::string>(
                                        std::unexpect, "结束 Codex CLI 失败: ");
                                  }),
            1);
  EXPECT_EQ(out2.str(), "");
  EXPECT_EQ(err.str(), "结束 Codex CLI 失败: \n");
}

}  // namespace
}  // namespace ostrel::codex_process
