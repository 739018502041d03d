/*
 * Turns pointer events on the tray icon into showing the main window or showing and hiding the
 * hover panel. Enter and leave both advance a shared counter, and a delayed hide acts only if the
 * counter still has the value its own leave produced. Clicks and moves leave the counter alone.
 */
#include "shell/tray_hover.h"

#include "shell/app_config.h"
#include "shell/window_rules.h"

namespace ostrel::shell {

// The timer's task shares ownership of the counter, which therefore lives until the task is gone;
// the platform is only referenced and must outlast it.
void hide_tray_panel_later(Platform& platform, TrayHoverShare generation, std::uint64_t expected) {
  // A main-loop timer rather than a sleeping thread: the hide has to run there anyway.
  platform.run_later(kTrayPanelHideDelay,
                     [&platform, generation = std::move(generation), expected] {
                       if (generation->value() == expected)
                         hide_tray_panel(platform);
                     });
}

namespace {

void show_panel(const TrayIconRect& icon, Platform& platform) {
  if (!platform.has_window(kTrayPanelLabel))
    return;
  PlacementInputs in{.icon = icon,
                     .panel_scale = platform.scale_factor(kTrayPanelLabel),
                     .monitors = platform.monitors(),
                     .panel_monitor = platform.monitor_of(kTrayPanelLabel),
                     .primary_monitor = platform.primary_monitor(),
                     .panel_size = platform.outer_size(kTrayPanelLabel)};
  // Placed before it is shown, so the panel does not appear at its old position first.
  platform.move_window(kTrayPanelLabel, place_tray_panel(in));
  platform.show_window_inactive(kTrayPanelLabel);
  platform.emit_all(kTrayUsageRefreshEvent, nullptr);
}

}  // namespace

void on_tray_pointer(const TrayPointerEvent& event, Platform& platform,
                     const TrayHoverShare& generation) {
  switch (event.kind) {
    case TrayPointerKind::click:
      // Press and release arrive as separate clicks; acting on one of them shows the window once.
      if (event.button == MouseButton::left && event.released)
        show_main_window(platform);
      break;
    case TrayPointerKind::enter:
      generation->bump();
      show_panel(event.icon, platform);
      break;
    case TrayPointerKind::leave:
      // `bump` returns the new count. Enter makes it 1 and leave 2, scheduling a hide for 2; a
      // return within the delay makes it 3, so that hide finds a mismatch and does nothing.
      hide_tray_panel_later(platform, generation, generation->bump());
      break;
    case TrayPointerKind::double_click:
    case TrayPointerKind::move:
      break;
  }
}

}  // namespace ostrel::shell
