/*
 * Registers restart_codex with a restart function supplied by the test and calls it through the
 * command set. The first test runs the real macOS recipe over a fake system, the second a function
 * that only fails.
 */
#include "app/restart_command.h"

#include <gtest/gtest.h>

#include "codex_process/messages.h"
#include "codex_process/restart.h"
#include "fake_world.h"

namespace ostrel::app {
namespace {

using codex_process::RestartOutcome;

TEST(RestartCommand, RunsTheRestartIgnoringItsArguments) {
  codex_process::testing::FakeWorld world;
  // Just the launch is given an answer; the result then reports nothing killed and the app
  // started.
  world.answer("open -b com.openai.codex", codex_process::testing::answer_ok());
  commands::CommandSet set;
  add_restart_command(set,
                      [&] { return restart_codex(world, codex_process::RestartRecipe::macos); });
  ASSERT_EQ(set.find("restart_codex")->mode, commands::CommandMode::serial);
  EXPECT_EQ(set.find("Restart_Codex"), nullptr);

  for (const nlohmann::json& args : {nlohmann::json::object(), nlohmann::json{{"force", true}}}) {
    auto answer = set.call("restart_codex", args, {});
    ASSERT_TRUE(answer) << answer.error();
    // Comparing the dumped text fixes the order of the keys too: sorted keys would put message
    // before started.
    EXPECT_EQ(answer->dump(),
              R"({"killed":false,"started":true,"message":"已启动 ChatGPT/Codex，新配置已生效"})");
  }
}

TEST(RestartCommand, IsRejectedWithTheFailuresCodeAndText) {
  const codex_process::Error error{codex_process::Code::tool_not_started, "pgrep", "boom"};
  commands::CommandSet set;
  add_restart_command(set, [&] {
    return std::expected<RestartOutcome, codex_process::Error>(std::unexpect, error);
  });
  auto answer = set.call("restart_codex", nlohmann::json::object(), {});
  ASSERT_FALSE(answer);
  // The rejection's code is the area's name, a dot and the name of the enum value.
  EXPECT_EQ(answer.error().code, "codex_process.tool_not_started");
  EXPECT_EQ(answer.error(),
            (commands::Rejection("codex_process.tool_not_started", codex_process::message(error),
                                 codex_process::message(error))));
}

}  // namespace
}  // namespace ostrel::app
