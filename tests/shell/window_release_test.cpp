/*
 * Checks when the web views are released to save what they hold: next_release_step decides from
 * plain facts, and WindowRelease gathers those facts and drives the timers. A hide starts a settle
 * timer; when it fires, the windows, the page's busy report and the count of unanswered calls
 * decide between releasing, waiting and looking again. The tests run the timers by hand on a
 * FakePlatform and read the outcome from its log.
 */
#include "shell/window_release.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace ostrel::shell {
namespace {

using testing::FakePlatform;

TEST(WindowRelease, ReleasesOnlyWhenHiddenIdleAndNoCallRuns) {
  struct Case {
    const char* what;
    ReleaseFacts facts;
    ReleaseStep step;
  };
  // Default facts mean hidden, idle and no calls. A running call alone gives check_again, but a
  // visible window or a busy page outranks it, as the last row shows with both.
  const Case cases[] = {
      {"hidden and idle", {}, ReleaseStep::release},
      {"a window on screen", {.window_visible = true}, ReleaseStep::wait},
      {"a page busy (sign-in, update, dialog, action)", {.page_busy = true}, ReleaseStep::wait},
      {"on screen and busy", {.window_visible = true, .page_busy = true}, ReleaseStep::wait},
      {"a call still running", {.unanswered_calls = 1}, ReleaseStep::check_again},
      {"busy with a call running", {.page_busy = true, .unanswered_calls = 2}, ReleaseStep::wait},
  };
  for (const auto& c : cases)
    EXPECT_EQ(next_release_step(c.facts), c.step) << c.what;
}

// The release object uses the platform and reads unanswered through this, so both are declared
// before it and outlive it. The count is read at each call, which lets a test change it between
// two settles.
struct Released {
  FakePlatform platform;
  int unanswered = 0;
  WindowRelease release{platform, [this] { return unanswered; }, std::chrono::minutes(2)};

  // Fires the timers due now and answers which windows were released.
  std::vector<std::string> settle() {
    // Old lines are dropped first, so the answer covers this round only.
    platform.log.clear();
    platform.fire_timers();
    std::vector<std::string> released;
    for (const auto& line : platform.log) {
      if (line.starts_with("release "))
        released.push_back(line.substr(8));
    }
    return released;
  }
};

TEST(WindowRelease, HidingEveryWindowReleasesBothViewsAfterTheSettleTime) {
  Released r;
  r.platform.visible = {};
  r.release.on_visibility_changed("main", false);
  ASSERT_EQ(r.platform.timers.size(), 1u);
  EXPECT_EQ(r.platform.timers[0].delay, std::chrono::minutes(2));
  // Only main reported a change, yet both views go: what is visible overall decides, not which
  // window was hidden.
  EXPECT_EQ(r.settle(), (std::vector<std::string>{"main", "tray-panel"}));
}

TEST(WindowRelease, AWindowShownBeforeTheSettleTimeEndsIsKept) {
  Released r;
  r.release.on_visibility_changed("main", false);
  r.release.on_visibility_changed("main", true);
  r.platform.visible = {"main"};
  EXPECT_TRUE(r.settle().empty());
  // Shown and hidden again between two settle times: only the later one counts.
  r.release.on_visibility_changed("main", false);
  r.platform.visible = {};
  r.release.on_visibility_changed("main", true);
  r.release.on_visibility_changed("main", false);
  // One timer for each of the two hides; the show between them starts none.
  ASSERT_EQ(r.platform.timers.size(), 2u);
  r.platform.timers[0].task();
  // Nothing is visible now, so visibility alone would allow a release. The first timer must do
  // nothing because a later hide has replaced it.
  EXPECT_TRUE(r.platform.log.empty());
}

TEST(WindowRelease, ABusyPageKeepsTheViewsUntilItReportsIdle) {
  Released r;
  commands::CommandSet set;
  add_release_commands(set, r.release);
  const auto busy = [&](bool on) {
    return set.call("app|set_busy", nlohmann::ordered_json{{"busy", on}},
                    commands::CallContext{.window_label = "main"});
  };
  ASSERT_TRUE(busy(true));
  r.release.on_visibility_changed("main", false);
  // The window is hidden and the timer has fired; only the busy report holds the views.
  EXPECT_TRUE(r.settle().empty());
  ASSERT_TRUE(busy(false));
  EXPECT_EQ(r.settle().size(), 2u);
  // The flag has to be a JSON boolean; text is refused.
  EXPECT_FALSE(set.call("app|set_busy", nlohmann::ordered_json{{"busy", "yes"}},
                        commands::CallContext{.window_label = "main"}));
}

TEST(WindowRelease, ACallStillRunningPutsTheReleaseOff) {
  Released r;
  r.unanswered = 1;
  r.release.on_visibility_changed("main", false);
  EXPECT_TRUE(r.settle().empty());
  // The timer that fired put a new one in its place. Without it nothing would look again once the
  // call is answered.
  ASSERT_EQ(r.platform.timers.size(), 1u);  // looks again later
  r.unanswered = 0;
  EXPECT_EQ(r.settle().size(), 2u);
}

}  // namespace
}  // namespace ostrel::shell
