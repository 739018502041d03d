// The GTK backend: GTK 3 windows with WebKitGTK 4.1 web views, single instance
// through GtkApplication, the tray through Ayatana AppIndicator. It only
// translates between GTK and the shell; the rules live in the portable code.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/platform/backend.h"

namespace ostrel::shell::gtk {

// Connects the portable shell to the desktop: calls from the shell act on windows and the tray,
// and user actions go back through the PlatformEvents pointer. The caller sets that pointer, calls
// run with a build step that makes the windows and then the tray, and clears it once run returns.
class GtkPlatform final : public Backend {
 public:
  GtkPlatform();
  // Defined out of line because State is incomplete here and unique_ptr needs the full type to
  // delete it.
  ~GtkPlatform() override;
  GtkPlatform(const GtkPlatform&) = delete;
  GtkPlatform& operator=(const GtkPlatform&) = delete;

  // Null detaches the receiver; tray handlers test for it and then do nothing.
  void set_events(PlatformEvents* events) override;
  int run(int argc, char** argv, const BuildStep& build) override;
  void create_windows() override;
  // Read after run returns and before this object is destroyed, since the process is replaced only
  // afterwards.
  bool restart_requested() const override;
  std::optional<LoginItem> system_login_item() override;

  bool has_window(std::string_view label) override;
  bool is_window_visible(std::string_view label) override;
  void show_window(std::string_view label) override;
  void show_window_inactive(std::string_view label) override;
  void hide_window(std::string_view label) override;
  void release_window(std::string_view label) override;
  void unminimise_window(std::string_view label) override;
  void focus_window(std::string_view label) override;
  void move_window(std::string_view label, Point physical) override;
  void start_dragging(std::string_view label) override;
  std::optional<double> scale_factor(std::string_view label) override;
  std::optional<Size> outer_size(std::string_view label) override;
  std::optional<Monitor> monitor_of(std::string_view label) override;
  std::vector<Monitor> monitors() override;
  std::optional<Monitor> primary_monitor() override;
  void emit_all(std::string_view event, const nlohmann::json& payload) override;
  void emit_to(std::string_view label, std::string_view event,
               const nlohmann::json& payload) override;
  void run_on_main(std::function<void()> task) override;
  void run_later(std::chrono::milliseconds delay, std::function<void()> task) override;
  std::expected<void, Error> create_tray(const TrayOptions& options) override;
  // Blocks the item's activate handler while setting the mark, so on_tray_menu is not called; an
  // unknown id changes nothing.
  void set_tray_item_checked(std::string_view id, bool checked) override;
  // Does nothing until create_tray has made the usage line.
  void set_tray_usage(std::string_view text) override;
  std::expected<void, Error> open_url(const std::string& url) override;
  void show_notification(const std::string& title, const std::string& body,
                         NotificationDone done) override;
  std::expected<std::unique_ptr<FileWatch>, Error> watch_files(
      const std::filesystem::path& folder, std::vector<std::string> names,
      std::function<void()> on_change) override;
  void exit(int code) override;
  void restart() override;

  struct State;  // GTK handles, private to the backend

 private:
  // Tray signal handlers keep this raw address, so the State must not move while they are
  // connected.
  std::unique_ptr<State> state_;
};

}  // namespace ostrel::shell::gtk
