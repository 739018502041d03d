// What the portable start-up (app::run_desktop) needs of a backend beyond the
// platform interface: its event loop, its windows and its restart flag. One
// backend is built into the program and made by make_backend().
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/platform/platform.h"
#include "shell/platform/platform_events.h"

namespace ostrel::shell {

class Backend : public Platform {
 public:
  using BuildStep = std::function<std::expected<void, Error>()>;

  // Where the backend reports what happens; null before run and after it.
  virtual void set_events(PlatformEvents* events) = 0;

  // Runs the application: the first launch calls `build` once and then the event
  // loop; a later launch hands over to the running instance and returns 0.
  virtual int run(int argc, char** argv, const BuildStep& build) = 0;

  // Creates the windows of the window table with their web views.
  virtual void create_windows() = 0;

  // The system's own start at login, where it has one (macOS's login items);
  // nothing where the portable XDG autostart entry serves.
  [[nodiscard]] virtual std::optional<LoginItem> system_login_item() = 0;

  // After run: whether the process should start itself anew.
  [[nodiscard]] virtual bool restart_requested() const = 0;
};

// The backend of the platform this program is built for.
[[nodiscard]] std::unique_ptr<Backend> make_backend();

}  // namespace ostrel::shell
