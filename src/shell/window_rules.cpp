/*
 * Reduces closing, reopening and a second launch to hiding one window or bringing the main one
 * forward.
 */
#include "shell/window_rules.h"

#include "shell/app_config.h"

namespace ostrel::shell {

void hide_tray_panel(Platform& platform) {
  if (platform.has_window(kTrayPanelLabel))
    platform.hide_window(kTrayPanelLabel);
}

void show_main_window(Platform& platform) {
  hide_tray_panel(platform);
  // Without a main window, hiding the panel is all that happens.
  if (!platform.has_window(kMainLabel))
    return;
  platform.unminimise_window(kMainLabel);
  platform.show_window(kMainLabel);
  platform.focus_window(kMainLabel);
}

void on_close_requested(Platform& platform, std::string_view label) {
  platform.hide_window(label);
}

void on_reopen(Platform& platform) {
  for (const auto& w : kWindows) {
    // One visible window of the table is enough to leave everything as it is.
    if (platform.is_window_visible(w.label))
      return;
  }
  show_main_window(platform);
}

void on_second_instance(Platform& platform) {
  show_main_window(platform);
}

}  // namespace ostrel::shell
