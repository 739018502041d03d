// How the shell or the system under it failed: opening an address, a notification, a watch,
// the tray, the system's start at login, a page's report, a page file in a dev build. The
// subject is what it concerned (an address, a folder, a part of the tray); the detail what the
// system said.
#pragma once

#include <string_view>

#include "error/error.h"

namespace ostrel::shell {

enum class Code {
  not_a_web_url,         // the opener takes http and https addresses only
  open_url_failed,       // the system could not hand the address to a program
  notification_failed,   // the system did not show the notification (the detail says why)
  watch_failed,          // the folder could not be watched
  tray_failed,           // a part of the tray could not be made (the subject names it)
  tray_icon_unwritable,  // the tray's icon file could not be written (the detail: the store's text)
  login_item_failed,     // the system refused to switch start at login ("on" or "off")
  login_item_translocated,  // start at login refused for a copy run from a translocated place
  view_report_invalid,      // a page's view report of the wrong shape (the subject: which part)
  background_task_failed,   // no thread could be started for a background command
  page_file_unreadable,     // a dev build's page file could not be looked at or read
  page_file_outside,        // a page file path that leads outside the page's folder
  page_file_not_regular,    // a page file path naming a folder, a device or a pipe
};

using Error = ostrel::Error<Code>;

// The code's stable name, e.g. "shell.open_url_failed".
[[nodiscard]] std::string_view wire_name(Code code);

}  // namespace ostrel::shell
