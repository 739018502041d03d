// Where the tray panel goes next to the tray icon, in integer physical pixels.
#pragma once

#include <optional>
#include <vector>

#include "shell/platform/platform.h"

namespace ostrel::shell {

// The icon rectangle as the tray reports it: each of position and size in
// logical or physical pixels.
struct TrayIconRect {
  double x = 0;
  double y = 0;
  bool position_logical = false;
  double width = 0;
  double height = 0;
  bool size_logical = false;
};

// What is known about the panel window and the screens; absent values fall back.
struct PlacementInputs {
  TrayIconRect icon{};
  std::optional<double> panel_scale{};       // the panel window's scale factor
  std::vector<Monitor> monitors{};           // in the system's order
  std::optional<Monitor> panel_monitor{};    // the monitor the panel is on
  std::optional<Monitor> primary_monitor{};  // the main display
  std::optional<Size> panel_size{};          // the panel's outer size, physical
};

inline constexpr int kPanelWidth = 260;  // logical, the panel window's configured size
inline constexpr int kPanelHeight = 118;
inline constexpr int kPanelGap = 8;     // logical
inline constexpr int kPanelMinGap = 6;  // physical
inline constexpr int kPanelMargin = 4;  // physical

[[nodiscard]] Point place_tray_panel(const PlacementInputs& in);

// Nearest integer, halves away from zero.
[[nodiscard]] int near(double v);

}  // namespace ostrel::shell
