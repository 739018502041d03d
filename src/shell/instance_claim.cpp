#include "shell/instance_claim.h"

namespace ostrel::shell {

InstanceClaim claim_instance(const InstanceSteps& steps, ClaimRetry retry) {
  for (int attempt = 1;; ++attempt) {
    if (steps.claim())
      return InstanceClaim::first;
    switch (steps.hand_over()) {
      case HandOver::delivered:
        return InstanceClaim::handed_over;
      // A holder that is alive but hung would hold every later attempt up as long.
      case HandOver::no_answer:
        return InstanceClaim::unreachable;
      case HandOver::no_holder:
        break;
    }
    if (attempt >= retry.attempts)
      return InstanceClaim::unreachable;
    steps.wait(retry.interval);
  }
}

}  // namespace ostrel::shell
