// When a window's web content process keeps dying, reloading its document at once every
// time would spin: each load starts a process that dies again. A crash a quiet minute after
// the last reload is answered at once; each one within a minute of the last reload waits
// twice as long as the one before, from 1 s up to a minute. Each backend keeps one per
// window and reloads after the wait it is given.
#pragma once

#include <chrono>
#include <optional>

namespace ostrel::shell {

class CrashBackoff {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::milliseconds kQuiet{60'000};
  static constexpr std::chrono::milliseconds kFirstWait{1'000};
  static constexpr std::chrono::milliseconds kLongestWait{60'000};

  // The wait before reloading after a crash at `now`.
  [[nodiscard]] std::chrono::milliseconds on_crash(Clock::time_point now);

 private:
  std::optional<Clock::time_point> reloaded_;  // when the last crash's reload was due
  std::chrono::milliseconds wait_{0};
};

}  // namespace ostrel::shell
