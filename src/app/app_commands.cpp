/*
 * Gathers the configuration, restart and update commands into one set; the update commands come
 * from a member that outlives it.
 */
#include "app/app_commands.h"

#include "app/config_commands.h"

namespace ostrel::app {

AppCommands::AppCommands(std::filesystem::path executable, RestartFn restart,
                         update::UpdaterConfig updater)
    : updates_(std::move(updater), std::move(executable)) {
  add_config_commands(set_);
  add_restart_command(set_, std::move(restart));
  updates_.add_to(set_);
}

}  // namespace ostrel::app
