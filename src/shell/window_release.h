// Releasing the web views while the app is hidden. A menu-bar app is hidden most of its
// life, and a web view holds the engine's web and network processes (about 90 MiB); so
// once every window has stayed hidden for `kReleaseAfter` and no page is busy, the views
// are destroyed, to be built again when a window is shown.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "commands/command_set.h"
#include "shell/platform/platform.h"

namespace ostrel::shell {

// Two minutes: long enough that a window closed and opened again soon after (checking
// usage twice, a second look at a message) comes back at once from the live view, short
// enough that the memory goes back for most of the time the app sits in the menu bar.
inline constexpr std::chrono::milliseconds kReleaseAfter = std::chrono::minutes(2);

// kReleaseAfter, or OSTREL_DEV_RELEASE_AFTER_MS in a dev build.
[[nodiscard]] std::chrono::milliseconds release_after();

// What decides a release when the settle time is over.
struct ReleaseFacts {
  bool window_visible = false;  // any window on screen
  bool page_busy = false;       // a page said it is busy: sign-in, update, dialog, action
  int unanswered_calls = 0;     // page calls whose command has not answered yet
};

enum class ReleaseStep {
  release,
  wait,        // a later hide or idle report starts the settle time again
  check_again  // a call is still running: look again after another settle time
};

[[nodiscard]] ReleaseStep next_release_step(const ReleaseFacts& facts);

class WindowRelease {
 public:
  WindowRelease(Platform& platform, std::function<int()> unanswered_calls,
                std::chrono::milliseconds settle = release_after());

  // Starts the settle time: every event that may end the last reason to keep the views
  // calls it (a window hidden, a page idle, the app set up); a later call starts it anew.
  void settle();
  void on_visibility_changed(std::string_view label, bool visible);
  // A page's report of whether it is busy; its window's view is kept while it is.
  void set_busy(std::string_view label, bool busy);

  struct State;  // shared with the timers, which may outlive it

 private:
  std::shared_ptr<State> state_;
};

// `app|set_busy` {busy}: a page reports whether it is busy.
void add_release_commands(commands::CommandSet& set, WindowRelease& release);

}  // namespace ostrel::shell
