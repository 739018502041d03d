/*
 * Stores events for two windows and takes them back, checking which survive and in what order.
 */
#include "shell/kept_events.h"

#include <gtest/gtest.h>

namespace ostrel::shell {
namespace {

std::vector<std::string> names(const std::vector<KeptEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events)
    out.push_back(e.event + "=" + e.payload.dump());
  return out;
}

TEST(KeptEvents, KeepsTheLastOfEachKindPerWindowInTheOrderLastSent) {
  KeptEvents kept;
  kept.keep("main", "codex-config-error", "first");
  kept.keep("main", "codex-config-cleared", nullptr);
  kept.keep("main", "window://focus", nullptr);  // a live event: nobody needs it later
  kept.keep("tray-panel", "tray-usage-refresh", nullptr);
  // Replaces "first" and moves the kind to the end, behind codex-config-cleared, which was sent in
  // between.
  kept.keep("main", "codex-config-error", "second");
  EXPECT_EQ(names(kept.take("main")), (std::vector<std::string>{"codex-config-cleared=null",
                                                                "codex-config-error=\"second\""}));
  // Taking empties that window's list, but the other window's events stay.
  EXPECT_TRUE(kept.take("main").empty());
  EXPECT_EQ(names(kept.take("tray-panel")), (std::vector<std::string>{"tray-usage-refresh=null"}));
}

}  // namespace
}  // namespace ostrel::shell
