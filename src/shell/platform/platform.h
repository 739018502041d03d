// The platform interface: everything the shell needs from a window system, in
// portable types. A backend (gtk/ on Linux, macos/ on macOS) implements it; the shell's rules
// are written against it and unit-tested with a fake.
//
// Every method is called on the main loop's thread, except `run_on_main`, which
// may be called from any thread. Window operations on a label that names no
// window do nothing; their failures are ignored by design.
//
// A window's web view is built when the window is first shown, placed or measured, and
// again after `release_window`: its document is then loaded anew (told it is no start of
// the app), and a window asked to show while its document loads appears once it has
// loaded, drawn. Events for a window without a loaded document are dropped, except the
// kept kinds (kept_events.h), which are delivered when it has loaded.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_set.h"
#include "shell/error.h"

namespace ostrel::shell {

// Integer physical pixels.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Monitor {
  Rect area;  // physical pixels
  double scale = 1.0;
  bool operator==(const Monitor&) const = default;
};

struct TrayMenuEntry {
  std::string_view id;
  std::string_view text;
  bool check = false;  // a check item; its mark is set by set_tray_item_checked
};

struct TrayOptions {
  std::string_view icon_png;  // RGBA, shown as a template image where the system can
  std::string_view tooltip;
  std::vector<TrayMenuEntry> menu;
};

// Start at login, as the system offers it. Empty functions: the system has none
// (the menu leaves the item out). Its failures come from whichever domain serves it (the
// system's login items, the XDG entry, the launch agent), each made ready to show with its
// code where the item is put together, as a command's refusal is.
struct LoginItem {
  std::function<std::expected<bool, commands::Rejection>()> enabled;
  std::function<std::expected<void, commands::Rejection>(bool)> set_enabled;
  [[nodiscard]] bool available() const { return enabled && set_enabled; }
};

// A watch on files of a folder, ended when dropped.
class FileWatch {
 public:
  virtual ~FileWatch() = default;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Windows, addressed by label.
  [[nodiscard]] virtual bool has_window(std::string_view label) = 0;
  [[nodiscard]] virtual bool is_window_visible(std::string_view label) = 0;
  virtual void show_window(std::string_view label) = 0;
  // Shows without giving it the keyboard focus (the tray panel).
  virtual void show_window_inactive(std::string_view label) = 0;
  virtual void hide_window(std::string_view label) = 0;
  // Destroys the hidden window's web view and document; when no view is left the web
  // engine's processes end. Only for a window that is hidden and whose page is idle.
  virtual void release_window(std::string_view label) = 0;
  virtual void unminimise_window(std::string_view label) = 0;
  virtual void focus_window(std::string_view label) = 0;
  virtual void move_window(std::string_view label, Point physical) = 0;
  virtual void start_dragging(std::string_view label) = 0;
  [[nodiscard]] virtual std::optional<double> scale_factor(std::string_view label) = 0;
  [[nodiscard]] virtual std::optional<Size> outer_size(std::string_view label) = 0;
  [[nodiscard]] virtual std::optional<Monitor> monitor_of(std::string_view label) = 0;

  // Monitors in the order the system lists them, and the main display.
  [[nodiscard]] virtual std::vector<Monitor> monitors() = 0;
  [[nodiscard]] virtual std::optional<Monitor> primary_monitor() = 0;

  // Events to every window, or to one window by label.
  virtual void emit_all(std::string_view event, const nlohmann::json& payload) = 0;
  virtual void emit_to(std::string_view label, std::string_view event,
                       const nlohmann::json& payload) = 0;

  // Main-loop scheduling. `run_on_main` is the one thread-safe entry point.
  virtual void run_on_main(std::function<void()> task) = 0;
  virtual void run_later(std::chrono::milliseconds delay, std::function<void()> task) = 0;

  // Creates the tray icon with its menu, kept for the application's life.
  [[nodiscard]] virtual std::expected<void, Error> create_tray(const TrayOptions& options) = 0;

  // Sets the mark of a check item of the tray menu. Does not report it as chosen.
  virtual void set_tray_item_checked(std::string_view id, bool checked) = 0;

  // The week's usage in one line. A tray that reports no pointer resting on its icon (Linux's)
  // has no hover panel and shows it as the menu's first item, which does nothing; where the
  // hover panel shows the usage (macOS) it is not needed and goes nowhere.
  virtual void set_tray_usage(std::string_view /*text*/) {}

  // Hands an address to the system's default handler.
  [[nodiscard]] virtual std::expected<void, Error> open_url(const std::string& url) = 0;

  // Shows a desktop notification from the application; a click on it brings up the
  // main window. A newer notification replaces one still on screen. `done` learns, once
  // and on the main loop, whether the system took it: it may first ask the user.
  using NotificationDone = std::function<void(std::expected<void, Error>)>;
  virtual void show_notification(const std::string& title, const std::string& body,
                                 NotificationDone done) = 0;

  // Watches the files `names` of `folder`: `on_change` runs on the main loop after one of
  // them was created, written, replaced (a temporary file renamed over it) or removed,
  // until the watch is dropped. One write may give several calls. The folder need not
  // exist yet.
  [[nodiscard]] virtual std::expected<std::unique_ptr<FileWatch>, Error> watch_files(
      const std::filesystem::path& folder, std::vector<std::string> names,
      std::function<void()> on_change) = 0;

  // Ends the event loop; the process exits with `code`, or starts itself anew.
  virtual void exit(int code) = 0;
  virtual void restart() = 0;
};

}  // namespace ostrel::shell
