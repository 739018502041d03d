/*
 * Crashes at 0 s, 10 s and 12 s wait 0, 1 and 2 s; after 32 s the cap gives 60, not 64.
 */
#include "shell/crash_backoff.h"

#include <algorithm>

namespace ostrel::shell {

std::chrono::milliseconds CrashBackoff::on_crash(Clock::time_point now) {
  const bool again = reloaded_ && now - *reloaded_ < kQuiet;
  if (!again)
    wait_ = std::chrono::milliseconds{0};
  else
    wait_ = wait_.count() == 0 ? kFirstWait : std::min(wait_ * 2, kLongestWait);
  reloaded_ = now + wait_;
  return wait_;
}

}  // namespace ostrel::shell
