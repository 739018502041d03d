/*
 * Sends pointer events on the tray icon to on_tray_pointer and reads the outcome from the fake
 * platform's log and timers. Entering shows the panel, leaving schedules a hide, and a left
 * release brings up the main window. A shared generation lasts across the events of a test.
 */
#include "shell/tray_hover.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_platform.h"

namespace ostrel::shell {
namespace {

using ::testing::ElementsAre;
using testing::FakePlatform;

class TrayHover : public ::testing::Test {
 protected:
  TrayHover() {
    // One screen at scale 1, so physical and logical sizes are the same in the expected positions.
    p.monitor_list = {Monitor{{0, 0, 1920, 1080}, 1.0}};
    p.size = Size{260, 118};
  }
  void send(TrayPointerKind kind, MouseButton button = MouseButton::left, bool released = false) {
    TrayPointerEvent e{.kind = kind, .button = button, .released = released, .icon = icon};
    on_tray_pointer(e, p, generation);
  }
  FakePlatform p;
  TrayHoverShare generation = std::make_shared<TrayHoverGeneration>();
  TrayIconRect icon{.x = 1000, .y = 0, .width = 40, .height = 40};
};

TEST_F(TrayHover, EnterPlacesShowsAndRefreshesThePanel) {
  send(TrayPointerKind::enter);
  // The icon's centre is 1000 + 40/2 = 1020; less half the panel's width, 130, that gives 890. The
  // top is the icon's bottom edge, 40, plus a gap of 8.
  EXPECT_THAT(p.log, ElementsAre("move tray-panel 890,48", "show-inactive tray-panel",
                                 "emit * tray-usage-refresh null"));
  EXPECT_EQ(generation->value(), 1u);
}

TEST_F(TrayHover, LeaveHidesAfterTheDelay) {
  send(TrayPointerKind::enter);
  p.log.clear();
  send(TrayPointerKind::leave);
  ASSERT_EQ(p.timers.size(), 1u);
  EXPECT_EQ(p.timers[0].delay, std::chrono::milliseconds(180));
  // Leaving only schedules the hide; the panel stays up until the timer fires.
  EXPECT_TRUE(p.log.empty());
  p.fire_timers();
  EXPECT_THAT(p.log, ElementsAre("hide tray-panel"));
}

TEST_F(TrayHover, ComingBackWithinTheDelayKeepsThePanel) {
  send(TrayPointerKind::enter);
  send(TrayPointerKind::leave);
  send(TrayPointerKind::enter);
  p.log.clear();
  // The timer of the earlier leave is still pending and does fire, but it must do nothing after
  // the second enter.
  p.fire_timers();
  EXPECT_TRUE(p.log.empty());
  EXPECT_THAT(p.visible, ElementsAre("tray-panel"));
}

TEST_F(TrayHover, OnlyTheLastOfSeveralLeavesHides) {
  send(TrayPointerKind::enter);
  send(TrayPointerKind::leave);
  send(TrayPointerKind::enter);
  send(TrayPointerKind::leave);
  p.log.clear();
  // Both leaves' timers fire here; a single hide in the log shows that the outdated one did
  // nothing.
  p.fire_timers();
  EXPECT_THAT(p.log, ElementsAre("hide tray-panel"));
}

TEST_F(TrayHover, LeftReleaseShowsMainOtherClicksDoNothing) {
  send(TrayPointerKind::click, MouseButton::left, /*released=*/false);
  send(TrayPointerKind::click, MouseButton::right, /*released=*/true);
  send(TrayPointerKind::double_click);
  send(TrayPointerKind::move);
  EXPECT_TRUE(p.log.empty());
  send(TrayPointerKind::click, MouseButton::left, /*released=*/true);
  EXPECT_THAT(p.log, ElementsAre("hide tray-panel", "unminimise main", "show main", "focus main"));
  // Clicks don't advance the generation, unlike entering.
  EXPECT_EQ(generation->value(), 0u);
}

TEST_F(TrayHover, WithoutAPanelWindowEnterDoesNothingVisible) {
  p.windows = {"main"};
  send(TrayPointerKind::enter);
  EXPECT_TRUE(p.log.empty());
  // The generation advances even when there is no panel to show.
  EXPECT_EQ(generation->value(), 1u);
}

}  // namespace
}  // namespace ostrel::shell
