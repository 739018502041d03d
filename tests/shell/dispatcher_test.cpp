/*
 * Registers small handlers on a Dispatcher and checks what callers get back: results, handler
 * errors and the error for a name nobody registered.
 */
#include "shell/dispatcher/dispatcher.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace ostrel {
namespace {

TEST(Dispatcher, NamesMatchExactlyAndUnknownNamesAreRejectedByName) {
  Dispatcher dispatcher;
  dispatcher.add_serial("status", [](const nlohmann::json&) -> CommandResult { return 1; });
  EXPECT_EQ(dispatcher.mode_of("status"), CommandMode::serial);
  // Lookup is case-sensitive: a different first letter makes it another, unknown name.
  EXPECT_EQ(dispatcher.mode_of("Status"), std::nullopt);
  auto answer = dispatcher.call_and_wait("Status", {}, {"main"});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "command Status not found");
}

// A handler may reply, throw, or do both; the caller must still get one answer, and the first one
// counts.
TEST(Dispatcher, BackgroundCallIsAnsweredExactlyOnceEvenWhenItsHandlerThrows) {
  struct Row {
    const char* name;
    bool answer_first;
  };
  for (const Row& row : {Row{"throws before answering", false}, Row{"answers then throws", true}}) {
    Dispatcher dispatcher;
    dispatcher.add_background("job", [&](const nlohmann::json&, const CallContext&, Reply reply) {
      if (row.answer_first)
        reply(nlohmann::json("done"));
      throw std::runtime_error("boom");
    });
    std::vector<CommandResult> answers;
    dispatcher.start_background("job", {}, {"main"},
                                [&](CommandResult r) { answers.push_back(std::move(r)); });
    // Checked with no waiting, so the answer must have arrived by the time start_background
    // returns. A second entry would mean that the exception was also reported after the reply.
    ASSERT_EQ(answers.size(), 1u) << row.name;
    if (row.answer_first) {
      EXPECT_EQ(*answers[0], "done") << row.name;
    } else {
      EXPECT_EQ(answers[0].error(), "boom") << row.name;
    }
  }
}

}  // namespace
}  // namespace ostrel
