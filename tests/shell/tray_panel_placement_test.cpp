/*
 * Checks place_tray_panel, which turns a tray icon's rectangle, the monitors and the panel's size
 * into the panel's top-left point in physical pixels. Each test fills a PlacementInputs and
 * compares the one Point that comes back; only the two sample monitors are shared. The expected
 * points fix a gap of 8 that grows with the scale and an edge margin of 4 that does not.
 */
#include "shell/tray_panel_placement.h"

#include <gtest/gtest.h>

namespace ostrel::shell {
namespace {

const Monitor kRetina{{0, 0, 2880, 1800}, 2.0};
const Monitor kFullHd{{0, 0, 1920, 1080}, 1.0};

// Both flags are false, so the numbers count as physical pixels and the panel scale leaves them
// alone.
TrayIconRect physical(double x, double y, double w, double h) {
  return {
      .x = x, .y = y, .position_logical = false, .width = w, .height = h, .size_logical = false};
}

TEST(PlaceTrayPanel, ExamplesOfTheMenuBar) {
  struct Case {
    const char* name;
    PlacementInputs in;
    Point expected;
  };
  // First row: the icon's centre 2022 less half the panel, 260, gives 1762, and 48 + 8 * 2 gives
  // 64. Second row: centring would give 2542, but 2880 - 520 - 4 = 2356 is the limit. Beside an
  // icon the panel centres on its height: 520 - 59 = 461.
  const Case cases[] = {
      {"centred below the icon",
       {.icon = physical(2000, 0, 44, 48),
        .panel_scale = 2.0,
        .monitors = {kRetina},
        .panel_size = Size{520, 236}},
       {1762, 64}},
      {"clamped to the right edge",
       {.icon = physical(2780, 0, 44, 48),
        .panel_scale = 2.0,
        .monitors = {kRetina},
        .panel_size = Size{520, 236}},
       {2356, 64}},
      {"right of an icon at the left middle",
       {.icon = physical(0, 500, 40, 40),
        .panel_scale = 1.0,
        .monitors = {kFullHd},
        .panel_size = Size{260, 118}},
       {48, 461}},
      {"left of an icon at the right middle",
       {.icon = physical(1880, 500, 40, 40),
        .panel_scale = 1.0,
        .monitors = {kFullHd},
        .panel_size = Size{260, 118}},
       {1872 - 260, 461}},
      {"above an icon at the bottom",
       {.icon = physical(900, 1050, 30, 30),
        .panel_scale = 1.0,
        .monitors = {kFullHd},
        .panel_size = Size{260, 118}},
       {915 - 130, 1050 - 8 - 118}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(place_tray_panel(c.in), c.expected) << c.name;
  }
}

TEST(PlaceTrayPanel, ZeroSizedIconCountsAsOnePixel) {
  PlacementInputs in{.icon = physical(1000, 0, 0, 0),
                     .panel_scale = 1.0,
                     .monitors = {kFullHd},
                     .panel_size = Size{260, 118}};
  // Centre (1000, 0), gap 8: below the icon's one-pixel row.
  EXPECT_EQ(place_tray_panel(in), (Point{870, 9}));
}

TEST(PlaceTrayPanel, LogicalRectangleIsScaledByThePanelScale) {
  // Times 2 this is 2000, 0, 44, 48: the first menu bar example, so the same point must come out.
  PlacementInputs in{.icon = {.x = 1000,
                              .y = 0,
                              .position_logical = true,
                              .width = 22,
                              .height = 24,
                              .size_logical = true},
                     .panel_scale = 2.0,
                     .monitors = {kRetina},
                     .panel_size = Size{520, 236}};
  EXPECT_EQ(place_tray_panel(in), (Point{1762, 64}));
}

TEST(PlaceTrayPanel, FallsBackWhenNothingCanBeRead) {
  // No monitor, no scale, no size: 1920 x 1080 at the origin, scale 1, 260 x 118.
  PlacementInputs in{.icon = physical(1000, 0, 40, 40)};
  EXPECT_EQ(place_tray_panel(in), (Point{890, 48}));

  // A monitor list that misses the icon falls back to the panel's monitor.
  in.monitors = {Monitor{{5000, 0, 100, 100}, 1.0}};
  // With no panel scale given, this monitor's 2.0 doubles the default panel to 520 x 236 and the
  // gap to 16.
  in.panel_monitor = kRetina;
  EXPECT_EQ(place_tray_panel(in), (Point{1020 - 260, 40 + 16}));
}

TEST(PlaceTrayPanel, PanelLargerThanMonitorSitsAtTheLowEdge) {
  PlacementInputs in{.icon = physical(50, 0, 20, 20),
                     .panel_scale = 1.0,
                     .monitors = {kFullHd},
                     .panel_size = Size{2000, 1200}};
  // The highest x that fits would be 1920 - 2000 - 4 = -84, below the low limit of 4; the low
  // limit has to win.
  EXPECT_EQ(place_tray_panel(in), (Point{4, 4}));
}

TEST(PlaceTrayPanel, NearRoundsHalvesAwayFromZero) {
  EXPECT_EQ(near(2.5), 3);
  // Rounding by floor(x + 0.5) would give -2 here.
  EXPECT_EQ(near(-2.5), -3);
  EXPECT_EQ(near(2.4), 2);
}

}  // namespace
}  // namespace ostrel::shell
