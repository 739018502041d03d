#include "app/app_commands.h"

#include "app/config_commands.h"
#include "app/restart_command.h"
#include "codex_process/restart.h"

namespace ostrel::app {

AppCommands::AppCommands(std::filesystem::path executable, update::UpdaterConfig updater)
    : updates_(std::move(updater), std::move(executable)) {
  add_config_commands(set_);
  add_restart_command(set_, codex_process::restart_on_this_machine);
  updates_.add_to(set_);
}

}  // namespace ostrel::app
