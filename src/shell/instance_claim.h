// Single instance, the portable rule: the first process takes the instance's name, a
// later one hands over to the process holding it and ends. A name whose holder is gone
// is the trace of one that is going away (a quit, or the old process of a restart after
// an update, whose name the system frees a moment after it let it go): the name is
// asked for again for a short while rather than ending with nothing shown.
#pragma once

#include <chrono>
#include <functional>

namespace ostrel::shell {

enum class InstanceClaim { first, handed_over, unreachable };

// What became of a hand-over message.
enum class HandOver {
  delivered,
  no_holder,  // nobody holds the name any more, or its holder is going away
  no_answer,  // the holder is there and did not answer in time
};

struct InstanceSteps {
  std::function<bool()> claim;  // takes the name; false while another process holds it
  std::function<HandOver()> hand_over;
  std::function<void(std::chrono::milliseconds)> wait;
};

struct ClaimRetry {
  int attempts = 20;
  std::chrono::milliseconds interval{100};
};

[[nodiscard]] InstanceClaim claim_instance(const InstanceSteps& steps, ClaimRetry retry = {});

}  // namespace ostrel::shell
