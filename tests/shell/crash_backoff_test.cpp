/*
 * Feeds lists of crash times to a fresh CrashBackoff and compares the wait returned for each
 * crash.
 */
#include "shell/crash_backoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace ostrel::shell {
namespace {

using namespace std::chrono_literals;

TEST(CrashBackoff, WaitsLongerWhileCrashesFollowEachOther) {
  struct Case {
    const char* what;
    std::vector<std::chrono::seconds> crashes;  // since the start; a reload is due after its wait
    std::vector<std::chrono::seconds> waits;
  };
  // In the loop case each crash comes one second after the reload: the crash at 3s waits 2s,
  // reloads at 5s, and the next is at 6s. So 131s still waits 60s, being 1s after the reload at
  // 130s, though 61s after the last crash.
  const Case cases[] = {
      {"one crash: reloaded at once", {0s}, {0s}},
      {"crashes a minute or more apart", {0s, 60s, 200s}, {0s, 0s, 0s}},
      {"a crash loop doubles up to a minute",
       {0s, 1s, 3s, 6s, 11s, 20s, 37s, 70s, 131s},
       {0s, 1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s}},
      {"a quiet minute starts over", {0s, 1s, 3s, 70s, 71s}, {0s, 1s, 2s, 0s, 1s}},
  };
  for (const auto& c : cases) {
    CrashBackoff backoff;
    const CrashBackoff::Clock::time_point start{};
    std::vector<std::chrono::seconds> waits;
    for (auto at : c.crashes)
      waits.push_back(
          std::chrono::duration_cast<std::chrono::seconds>(backoff.on_crash(start + at)));
    EXPECT_EQ(waits, c.waits) << c.what;
  }
}

}  // namespace
}  // namespace ostrel::shell
