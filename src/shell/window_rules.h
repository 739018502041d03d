// The rules that keep the application alive while its windows come and go.
#pragma once

#include "shell/platform/platform.h"

namespace ostrel::shell {

// Hides the tray panel, then brings the main window forward: unminimised, shown,
// focused. Never fails; window operations that fail are ignored.
void show_main_window(Platform& platform);

// Hides the window labelled "tray-panel" if it exists.
void hide_tray_panel(Platform& platform);

// A close request (user, system or page) hides that window instead; the caller
// refuses the close itself. Windows are never destroyed while the app runs.
void on_close_requested(Platform& platform, std::string_view label);

// The user reopened the running application: bring the main window back, but
// only when none of the windows is visible.
void on_reopen(Platform& platform);

// A second launch handed over to this instance.
void on_second_instance(Platform& platform);

}  // namespace ostrel::shell
