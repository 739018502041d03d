// The shell's logic behind a backend: the bridge, the tray menu and hover panel,
// the window rules, the key-value stores, and the threads the program's commands
// run on: the serial executor and the task runner, both owned here.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "commands/command_set.h"
#include "shell/bridge.h"
#include "shell/platform/platform.h"
#include "shell/platform/platform_events.h"
#include "shell/serial_executor.h"
#include "shell/task_runner.h"
#include "shell/tray_hover.h"
#include "shell/view_state.h"
#include "shell/window_release.h"
#include "store/key_value_store.h"

namespace ostrel::shell {

class Shell final : public PlatformEvents {
 public:
  Shell(Platform& platform, const commands::CommandSet& commands, std::filesystem::path data_dir,
        LoginItem login);
  ~Shell() override;

  // The setup step, run once the windows exist: the tray icon and its menu; from
  // then on the views may be released while every window is hidden.
  [[nodiscard]] std::expected<void, Error> setup();

  // Lets a running configuration operation finish, stops the background commands
  // and saves unsaved stores.
  void shutdown();

  // The pages' key-value stores, for their commands.
  [[nodiscard]] store::StoreRegistry& stores() { return stores_; }
  // When the web views go while the app is hidden, for the pages' busy reports.
  [[nodiscard]] WindowRelease& release() { return release_; }
  // What the windows last showed, for the pages' reports and the shell's own usage syncs.
  [[nodiscard]] KeptViewState& view_state() { return view_state_; }

  // The background runner, also for native work that lives as long as the shell (the quota
  // watch's fetches): shutdown() cancels its tasks and waits for them.
  [[nodiscard]] TaskRunner& runner() { return runner_; }
  // The serial executor, also for native work on the Codex files (the watch on the Codex
  // home), which must never overlap the configuration commands.
  [[nodiscard]] SerialExecutor& executor() { return executor_; }

  void on_message(std::string_view label, std::string_view message,
                  std::function<void(std::string)> reply) override;
  void on_close_requested(std::string_view label) override;
  void on_second_instance() override;
  void on_reopen() override;
  void on_tray_menu(std::string_view id) override;
  void on_tray_menu_opening() override;
  void on_tray_pointer(const TrayPointerEvent& event) override;
  void on_focus_changed(std::string_view label, bool focused) override;
  void on_visibility_changed(std::string_view label, bool visible) override;
  void on_system_quit() override;
  [[nodiscard]] nlohmann::ordered_json kept_view_state(std::string_view label) override;

 private:
  Platform& platform_;
  const commands::CommandSet& commands_;
  LoginItem login_;
  SerialExecutor executor_;
  TaskRunner runner_;
  store::StoreRegistry stores_;
  Bridge bridge_;
  WindowRelease release_;
  KeptViewState view_state_;
  TrayHoverShare hover_ = std::make_shared<TrayHoverGeneration>();
};

// The shell's own commands, which the pages call beside the program's: the stores and what
// they ask of the platform, their busy reports and what their windows show. Added to the
// program's set before the first page loads.
void add_own_commands(commands::CommandSet& set, Platform& platform, store::StoreRegistry& stores,
                      WindowRelease& release, KeptViewState& kept);

}  // namespace ostrel::shell
