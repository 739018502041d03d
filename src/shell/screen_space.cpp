/*
 * Flips and scales between points with y upwards and physical pixels with y downwards, with every
 * forward mapping going through `monitor_from_screen` so that all of them round alike.
 */
#include "shell/screen_space.h"

namespace ostrel::shell {

Monitor monitor_from_screen(const ScreenFrame& screen, double primary_height) {
  const auto& f = screen.frame;
  // With a primary height of 900, a frame at y 100 and 200 high has its top at 900 - 300 = 600, or
  // 1200 pixels at scale 2.
  const double top = primary_height - (f.y + f.height);
  return Monitor{{near(f.x * screen.scale), near(top * screen.scale), near(f.width * screen.scale),
                  near(f.height * screen.scale)},
                 screen.scale};
}

TrayIconRect physical_icon_rect(const PointRect& rect, double scale, double primary_height) {
  const Rect area = monitor_from_screen({rect, scale}, primary_height).area;
  return TrayIconRect{.x = static_cast<double>(area.x),
                      .y = static_cast<double>(area.y),
                      .position_logical = false,
                      .width = static_cast<double>(area.width),
                      .height = static_cast<double>(area.height),
                      .size_logical = false};
}

TopLeft top_left_in_points(Point physical, std::span<const ScreenFrame> screens,
                           double primary_height) {
  double scale = 1.0;
  for (const auto& screen : screens) {
    const Rect a = monitor_from_screen(screen, primary_height).area;
    // Right and bottom edges are excluded, so a point where two screens meet belongs to one of
    // them.
    if (physical.x >= a.x && physical.x < a.x + a.width && physical.y >= a.y &&
        physical.y < a.y + a.height) {
      scale = screen.scale;
      break;
    }
  }
  // Undoes the flip: physical y 1200 at scale 2 gives 900 - 600 = 300, the frame's top edge in
  // points.
  return TopLeft{physical.x / scale, primary_height - physical.y / scale};
}

}  // namespace ostrel::shell
