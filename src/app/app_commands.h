// The one command set of the program: what the desktop app's pages and the
// `ostrel call` command line both reach. Built here and nowhere else.
#pragma once

#include <filesystem>

#include "app/restart_command.h"
#include "app/update_commands.h"
#include "codex_process/restart.h"
#include "commands/command_set.h"
#include "shell/key_value_store.h"
#include "shell/platform/platform.h"
#include "shell/view_state.h"
#include "shell/window_release.h"
#include "update/updater_config.h"

namespace ostrel::app {

class AppCommands {
 public:
  // `executable` is the running program's file: what an update replaces; `restart`
  // ends and starts Codex.
  explicit AppCommands(std::filesystem::path executable,
                       RestartFn restart = codex_process::restart_on_this_machine,
                       update::UpdaterConfig updater = update::compiled_updater_config());
  AppCommands(const AppCommands&) = delete;
  AppCommands& operator=(const AppCommands&) = delete;

  // The desktop app's pages also call the shell's own commands: the stores and what
  // they ask of the platform, their busy reports and what their windows show. Added
  // before the first page loads.
  void add_shell_commands(shell::Platform& platform, shell::StoreRegistry& stores,
                          shell::WindowRelease& release, shell::KeptViewState& kept);

  [[nodiscard]] const commands::CommandSet& set() const { return set_; }

 private:
  UpdateCommands updates_;
  commands::CommandSet set_;
};

}  // namespace ostrel::app
