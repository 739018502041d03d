// The hover panel under the tray icon: shown while the pointer rests on the icon,
// hidden 180 ms after it leaves unless the pointer came back (or left again).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "shell/platform/platform.h"
#include "shell/tray_panel_placement.h"
#include "surface/names.h"

namespace ostrel::shell {

using surface::kTrayUsageRefreshEvent;

inline constexpr std::chrono::milliseconds kTrayPanelHideDelay{180};

// Counts pointer enters and leaves on the icon; a delayed hide acts only if the
// count has not moved since it was scheduled.
class TrayHoverGeneration {
 public:
  std::uint64_t bump() { return ++value_; }
  [[nodiscard]] std::uint64_t value() const { return value_.load(); }

 private:
  std::atomic<std::uint64_t> value_{0};
};

using TrayHoverShare = std::shared_ptr<TrayHoverGeneration>;

// Schedules the hide for the generation `expected` on the main loop.
void hide_tray_panel_later(Platform& platform, TrayHoverShare generation, std::uint64_t expected);

enum class TrayPointerKind { click, double_click, enter, move, leave };
enum class MouseButton { left, right, middle };

struct TrayPointerEvent {
  TrayPointerKind kind = TrayPointerKind::move;
  MouseButton button = MouseButton::left;
  bool released = false;  // for clicks: the release of the button, not its press
  TrayIconRect icon{};
};

// The tray icon handler: a left-button release shows the main window, enter
// places, shows and refreshes the panel, leave schedules its hide.
void on_tray_pointer(const TrayPointerEvent& event, Platform& platform,
                     const TrayHoverShare& generation);

}  // namespace ostrel::shell
