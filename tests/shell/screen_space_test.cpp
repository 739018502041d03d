#include "shell/screen_space.h"

#include <gtest/gtest.h>

#include <vector>

namespace ostrel::shell {
namespace {

// A Retina laptop screen (primary), a full-HD screen to its right with the bottom
// edges level, and one above the laptop.
const ScreenFrame kLaptop{{0, 0, 1440, 900}, 2.0};
const ScreenFrame kRight{{1440, 0, 1920, 1080}, 1.0};
const ScreenFrame kAbove{{0, 900, 1920, 1080}, 1.0};
const std::vector<ScreenFrame> kScreens{kLaptop, kRight, kAbove};
constexpr double kPrimaryHeight = 900;

TEST(ScreenSpace, ScreensBecomeMonitorsFlippedAndScaled) {
  EXPECT_EQ(monitor_from_screen(kLaptop, kPrimaryHeight), (Monitor{{0, 0, 2880, 1800}, 2.0}));
  EXPECT_EQ(monitor_from_screen(kRight, kPrimaryHeight), (Monitor{{1440, -180, 1920, 1080}, 1.0}));
  EXPECT_EQ(monitor_from_screen(kAbove, kPrimaryHeight), (Monitor{{0, -1080, 1920, 1080}, 1.0}));
}

// The status button in the laptop's 24-point menu bar, through the placement and
// back: the panel's top edge lands 8 points under the menu bar, centred on the button.
TEST(ScreenSpace, PanelUnderTheMenuBarRoundTrip) {
  const TrayIconRect icon = physical_icon_rect({1200, 876, 22, 24}, 2.0, kPrimaryHeight);
  EXPECT_EQ(icon.x, 2400);
  EXPECT_EQ(icon.y, 0);
  EXPECT_EQ(icon.width, 44);
  EXPECT_EQ(icon.height, 48);
  EXPECT_FALSE(icon.position_logical);
  EXPECT_FALSE(icon.size_logical);

  std::vector<Monitor> monitors;
  for (const auto& s : kScreens)
    monitors.push_back(monitor_from_screen(s, kPrimaryHeight));
  const Point at = place_tray_panel(
      {.icon = icon, .panel_scale = 2.0, .monitors = monitors, .panel_size = Size{520, 236}});
  EXPECT_EQ(at, (Point{2162, 64}));
  EXPECT_EQ(top_left_in_points(at, kScreens, kPrimaryHeight), (TopLeft{1081, 868}));
}

TEST(ScreenSpace, PointsBackThroughTheFirstScreenThatHoldsThem) {
  struct Case {
    const char* name;
    Point physical;
    TopLeft expected;
  };
  const Case cases[] = {
      {"the laptop, listed first, wins where the right screen overlaps it",
       {2000, 100},
       {1000, 850}},
      {"past the laptop's physical area, the right screen", {3000, 100}, {3000, 800}},
      {"the screen above", {100, -1000}, {100, 1900}},
      {"on no screen, scale 1", {-50, 5000}, {-50, -4100}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(top_left_in_points(c.physical, kScreens, kPrimaryHeight), c.expected) << c.name;
}

}  // namespace
}  // namespace ostrel::shell
