/*
 * Registers small handlers in a CommandSet and calls them by name. A call gives either the
 * handler's value or a Rejection, and the tests cover both, including an exception that must not
 * escape from call.
 */
#include "commands/command_set.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ostrel::commands {
namespace {

// Lookup is case-sensitive: "Status" does not find "status". For an unknown name find gives a null
// pointer, while call gives a rejection.
TEST(CommandSet, NamesMatchExactlyAndUnknownNamesAreRejectedByName) {
  CommandSet set;
  set.add("status", CommandMode::serial,
          [](const nlohmann::json&, const CallContext& ctx) -> CommandResult {
            return ctx.window_label;
          });
  ASSERT_NE(set.find("status"), nullptr);
  EXPECT_EQ(set.find("Status"), nullptr);
  EXPECT_EQ(set.call("status", {}, {.window_label = "main"}).value(), "main");
  auto answer = set.call("Status", {}, {});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, "commands.unknown_command");
}

TEST(CommandSet, AHandlerThatThrowsIsRejectedWithItsText) {
  CommandSet set;
  set.add("job", CommandMode::background,
          [](const nlohmann::json& args, const CallContext&) -> CommandResult {
            // A conversion the handler did not guard.
            return args.at("missing").get<std::string>();
          });
  set.add("boom", CommandMode::serial,
          [](const nlohmann::json&, const CallContext&) -> CommandResult {
            throw std::runtime_error("boom");
          });
  // This text comes from the JSON library's exception, so the test asks for some text and does not
  // fix its wording.
  EXPECT_FALSE(set.call("job", nlohmann::json::object(), {}).error().text.empty());
  auto thrown = set.call("boom", {}, {});
  EXPECT_EQ(thrown.error().code, "commands.handler_threw");
  EXPECT_EQ(thrown.error().detail, "boom");
}

}  // namespace
}  // namespace ostrel::commands
