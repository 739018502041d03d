/*
 * Checks the rules that turn window events into platform calls: showing the main window, a close
 * request, a reopen and a second instance. Each test sets which windows exist or are visible on a
 * FakePlatform, calls one rule and compares the log. ElementsAre demands exactly these calls in
 * this order, so an extra call fails too.
 */
#include "shell/window_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_platform.h"

namespace ostrel::shell {
namespace {

using ::testing::ElementsAre;
using testing::FakePlatform;

TEST(ShowMainWindow, HidesThePanelThenUnminimisesShowsAndFocuses) {
  FakePlatform p;
  p.visible = {"main", "tray-panel"};
  show_main_window(p);
  EXPECT_THAT(p.log, ElementsAre("hide tray-panel", "unminimise main", "show main", "focus main"));
}

TEST(ShowMainWindow, WithoutAMainWindowOnlyHidesThePanel) {
  FakePlatform p;
  // With main missing, none of its three calls may be made.
  p.windows = {"tray-panel"};
  show_main_window(p);
  EXPECT_THAT(p.log, ElementsAre("hide tray-panel"));
}

TEST(WindowRules, CloseRequestHidesThatWindow) {
  FakePlatform p;
  p.visible = {"main"};
  on_close_requested(p, "main");
  // A close request hides the window and does not destroy it.
  EXPECT_THAT(p.log, ElementsAre("hide main"));
  EXPECT_TRUE(p.visible.empty());
}

TEST(WindowRules, ReopenShowsMainOnlyWhenNothingIsVisible) {
  FakePlatform p;
  // The tray panel counts as a visible window, so main stays as it is.
  p.visible = {"tray-panel"};
  on_reopen(p);
  EXPECT_TRUE(p.log.empty());

  p.visible.clear();
  on_reopen(p);
  EXPECT_THAT(p.log, ElementsAre("hide tray-panel", "unminimise main", "show main", "focus main"));
}

TEST(WindowRules, SecondInstanceBringsMainForwardEvenWhenVisible) {
  FakePlatform p;
  // Unlike a reopen, a second instance does not look at what is visible.
  p.visible = {"main"};
  on_second_instance(p);
  EXPECT_THAT(p.log, ElementsAre("hide tray-panel", "unminimise main", "show main", "focus main"));
}

}  // namespace
}  // namespace ostrel::shell
