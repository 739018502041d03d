/*
 * Turns the reported icon rectangle into the panel's top-left corner in whole physical pixels. The
 * icon is first brought to physical pixels, its centre picks the monitor, the centre's place on
 * that monitor picks a side, and the corner found there is clamped back onto the monitor.
 */
#include "shell/tray_panel_placement.h"

#include <algorithm>
#include <cmath>

namespace ostrel::shell {

int near(double v) {
  return static_cast<int>(std::round(v));
}

namespace {

enum class Side { below, above, right, left };

bool contains(const Rect& r, int x, int y) {
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// Coordinates are relative to the monitor. The tests run in order, so the top third wins even at
// the left or right edge. On 1920x1080 the bounds are x 320 and 1600, y 360 and 720: (1700, 500)
// gives left, (1700, 800) gives above.
Side choose_side(int rx, int ry, int mw, int mh) {
  const int left = mw / 6;
  const int right = (5 * mw) / 6;
  const int top = mh / 3;
  const int bottom = (2 * mh) / 3;
  if (ry < top)
    return Side::below;
  if (rx >= left && rx <= right)
    return Side::above;
  if (ry > bottom)
    return Side::above;
  return rx < left ? Side::right : Side::left;
}

int clamp_axis(int v, int origin, int extent, int size) {
  const int low = origin + kPanelMargin;
  const int high = origin + extent - size - kPanelMargin;
  if (v < low)
    return low;
  // A panel too large for the monitor makes high smaller than low; low then wins, so its top or
  // left edge stays in view.
  return std::min(v, std::max(low, high));
}

}  // namespace

Point place_tray_panel(const PlacementInputs& in) {
  const double sw = in.panel_scale.value_or(1.0);
  const auto& icon = in.icon;
  int x = icon.position_logical ? near(icon.x * sw) : static_cast<int>(icon.x);
  int y = icon.position_logical ? near(icon.y * sw) : static_cast<int>(icon.y);
  int w = icon.size_logical ? near(icon.width * sw) : static_cast<int>(icon.width);
  int h = icon.size_logical ? near(icon.height * sw) : static_cast<int>(icon.height);
  w = std::max(w, 1);
  h = std::max(h, 1);
  const int cx = x + w / 2;
  const int cy = y + h / 2;

  std::optional<Monitor> monitor;
  for (const auto& m : in.monitors) {
    if (contains(m.area, cx, cy)) {
      monitor = m;
      break;
    }
  }
  if (!monitor)
    monitor = in.panel_monitor ? in.panel_monitor : in.primary_monitor;
  if (!monitor)
    monitor = Monitor{{0, 0, 1920, 1080}, sw};
  const auto [mx, my, mw, mh] = monitor->area;
  const double s = monitor->scale;

  const Size panel = in.panel_size.value_or(Size{near(s * kPanelWidth), near(s * kPanelHeight)});
  // At scale 1.5 the gap is 12; at 0.5 it would be 4 and is raised to 6.
  const int g = std::max(near(s * kPanelGap), kPanelMinGap);

  Point p;
  switch (choose_side(cx - mx, cy - my, mw, mh)) {
    case Side::below:
      p = {cx - panel.width / 2, y + h + g};
      break;
    case Side::above:
      p = {cx - panel.width / 2, y - g - panel.height};
      break;
    case Side::right:
      p = {x + w + g, cy - panel.height / 2};
      break;
    case Side::left:
      p = {x - g - panel.width, cy - panel.height / 2};
      break;
  }
  return {clamp_axis(p.x, mx, mw, panel.width), clamp_axis(p.y, my, mh, panel.height)};
}

}  // namespace ostrel::shell
