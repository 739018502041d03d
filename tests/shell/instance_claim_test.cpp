/*
 * Runs claim_instance against scripted answers instead of real processes. A Script supplies the
 * claim, hand-over and wait steps, and the test compares the result and the waits made between
 * attempts.
 */
#include "shell/instance_claim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel::shell {
namespace {

using namespace std::chrono_literals;

// Each attempt's answers: 'c' the name was taken; otherwise the hand-over's answer,
// 'd' delivered, 'g' no holder (going away), 'h' no answer (hung).
struct Script {
  std::string attempts;
  // Index of the next attempt; it advances only when a claim fails.
  std::size_t at = 0;
  std::vector<std::chrono::milliseconds> waits;

  InstanceSteps steps() {
    // Any letter but 'c' steps `at` forward and yields false. For "ggc" two claims fail, each
    // followed by a hand-over and a wait, and the third succeeds. An attempt beyond the script
    // makes at() throw.
    return {.claim = [this] { return attempts.at(at) == 'c' || (++at, false); },
            .hand_over =
                [this] {
                  // The failed claim has already advanced `at`, so this attempt's letter is one
                  // back.
                  switch (attempts.at(at - 1)) {
                    case 'd':
                      return HandOver::delivered;
                    case 'h':
                      return HandOver::no_answer;
                    default:
                      return HandOver::no_holder;
                  }
                },
            .wait = [this](std::chrono::milliseconds w) { waits.push_back(w); }};
  }
};

TEST(ClaimInstance, RetriesOnlyWhileTheHolderIsGoingAway) {
  struct Case {
    const char* what;
    std::string attempts;
    InstanceClaim result;
    std::size_t waits;
  };
  // "gggg" uses up all four attempts but waits three times: there is no wait after the last.
  const Case cases[] = {
      {"the first process", "c", InstanceClaim::first, 0},
      {"a second launch", "d", InstanceClaim::handed_over, 0},
      {"a hung holder is not waited for", "h", InstanceClaim::unreachable, 0},
      {"the old process of a restart lets the name go late", "ggc", InstanceClaim::first, 2},
      {"the name taken meanwhile by another launch", "ggd", InstanceClaim::handed_over, 2},
      {"never freed: given up after the last attempt", "gggg", InstanceClaim::unreachable, 3},
  };
  for (const auto& c : cases) {
    Script script{.attempts = c.attempts, .at = 0, .waits = {}};
    EXPECT_EQ(claim_instance(script.steps(), {.attempts = 4, .interval = 50ms}), c.result)
        << c.what;
    EXPECT_EQ(script.waits, std::vector<std::chrono::milliseconds>(c.waits, 50ms)) << c.what;
  }
}

}  // namespace
}  // namespace ostrel::shell
