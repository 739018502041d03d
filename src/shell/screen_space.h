// Between AppKit's screen coordinates and the shell's physical pixels. AppKit
// places screens and windows in points, with the origin at the bottom-left corner
// of the primary screen and y growing upwards; the shell's rules (the panel
// placement) work in physical pixels with y growing downwards, as on Linux. A
// screen's physical area is its frame flipped at the primary screen's top and
// multiplied by its own scale, like GDK's monitors, so screens of different scales
// side by side may overlap there: the mapping back takes the first that holds the
// point, the same order the placement picks its monitor in.
#pragma once

#include <span>

#include "shell/platform/platform.h"
#include "shell/tray_panel_placement.h"

namespace ostrel::shell {

// A rectangle in AppKit's points.
struct PointRect {
  double x = 0;
  double y = 0;  // the bottom edge
  double width = 0;
  double height = 0;
};

// A screen as AppKit describes it: its frame and its backing scale factor.
struct ScreenFrame {
  PointRect frame;
  double scale = 1.0;
};

// `primary_height` is the height in points of the primary screen (the first one
// AppKit lists, whose frame starts at 0, 0).
[[nodiscard]] Monitor monitor_from_screen(const ScreenFrame& screen, double primary_height);

// A rectangle on a screen of `scale` (the tray icon's button), in physical pixels.
[[nodiscard]] TrayIconRect physical_icon_rect(const PointRect& rect, double scale,
                                              double primary_height);

// Where, in AppKit's points, the top-left corner of a window goes so that it lies
// at `physical`: mapped through the first screen whose physical area holds the
// point, or at scale 1 when none does. The y is that of the top edge.
struct TopLeft {
  double x = 0;
  double y = 0;
  bool operator==(const TopLeft&) const = default;
};
[[nodiscard]] TopLeft top_left_in_points(Point physical, std::span<const ScreenFrame> screens,
                                         double primary_height);

}  // namespace ostrel::shell
