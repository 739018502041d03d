// What a backend reports to the shell. Every call arrives on the main loop.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "shell/tray_hover.h"

namespace ostrel::shell {

class PlatformEvents {
 public:
  virtual ~PlatformEvents() = default;

  // A page of our own scheme posted a message; `reply` takes the encoded answer
  // and must be called exactly once, on the main loop.
  virtual void on_message(std::string_view label, std::string_view message,
                          std::function<void(std::string)> reply) = 0;
  // The window was asked to close; the backend has already refused the close.
  virtual void on_close_requested(std::string_view label) = 0;
  // The application was launched again while running and handed over to us.
  virtual void on_second_instance() = 0;
  // The system reports that the user reopened the running application (on macOS a
  // click on its Dock icon or opening it again from the Finder).
  virtual void on_reopen() = 0;
  virtual void on_tray_menu(std::string_view id) = 0;
  // The tray menu is about to be shown, where the system tells.
  virtual void on_tray_menu_opening() = 0;
  // Only from trays that report pointer events.
  virtual void on_tray_pointer(const TrayPointerEvent& event) = 0;
  virtual void on_focus_changed(std::string_view label, bool focused) = 0;
  // The window was shown or hidden, by anyone (the shell, the page, the system).
  virtual void on_visibility_changed(std::string_view label, bool visible) = 0;
  // The system ends the application (macOS: its quit request at a logout, restart or
  // shutdown) and the process ends without returning from the loop: save now.
  virtual void on_system_quit() = 0;
  // What a document of the window is handed when it is loaded (bridge_script_for); null
  // when nothing is kept.
  [[nodiscard]] virtual nlohmann::ordered_json kept_view_state(std::string_view label) = 0;
};

}  // namespace ostrel::shell
