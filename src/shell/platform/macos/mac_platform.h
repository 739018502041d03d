// The macOS backend: AppKit windows and panels with WKWebView, the status item in
// the menu bar, single instance through a named Mach port. It only translates
// between AppKit/WebKit and the shell; the rules live in the portable code. This
// header is plain C++: the Objective-C handles stay in mac_state.h.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/platform/backend.h"

namespace ostrel::shell::macos {

class MacPlatform final : public Backend {
 public:
  MacPlatform();
  ~MacPlatform() override;
  MacPlatform(const MacPlatform&) = delete;
  MacPlatform& operator=(const MacPlatform&) = delete;

  void set_events(PlatformEvents* events) override;
  int run(int argc, char** argv, const BuildStep& build) override;
  void create_windows() override;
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
  void set_tray_item_checked(std::string_view id, bool checked) override;
  std::expected<void, Error> open_url(const std::string& url) override;
  void show_notification(const std::string& title, const std::string& body,
                         NotificationDone done) override;
  std::expected<std::unique_ptr<FileWatch>, Error> watch_files(
      const std::filesystem::path& folder, std::vector<std::string> names,
      std::function<void()> on_change) override;
  void exit(int code) override;
  void restart() override;

  struct State;  // AppKit handles, private to the backend

 private:
  std::unique_ptr<State> state_;
};

}  // namespace ostrel::shell::macos
