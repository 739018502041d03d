// The one command set of the program: what the desktop app's pages and the
// `ostrel call` command line both reach. Built here and nowhere else.
#pragma once

#include <filesystem>

#include "app/restart_command.h"
#include "app/update_commands.h"
#include "codex_process/restart.h"
#include "commands/command_set.h"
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

  [[nodiscard]] const commands::CommandSet& set() const { return set_; }
  // The desktop app adds the shell's own commands (shell::add_own_commands).
  [[nodiscard]] commands::CommandSet& set() { return set_; }

 private:
  UpdateCommands updates_;
  commands::CommandSet set_;
};

}  // namespace ostrel::app
