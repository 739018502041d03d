#include "app/app_commands.h"

#include "app/config_commands.h"
#include "shell/platform_commands.h"
#include "shell/store_commands.h"

namespace ostrel::app {

AppCommands::AppCommands(std::filesystem::path executable, RestartFn restart,
                         update::UpdaterConfig updater)
    : updates_(std::move(updater), std::move(executable)) {
  add_config_commands(set_);
  add_restart_command(set_, std::move(restart));
  updates_.add_to(set_);
}

void AppCommands::add_shell_commands(shell::Platform& platform, shell::StoreRegistry& stores,
                                     shell::WindowRelease& release, shell::KeptViewState& kept) {
  shell::add_store_commands(set_, stores);
  shell::add_platform_commands(set_, platform);
  shell::add_release_commands(set_, release);
  shell::add_view_state_commands(set_, kept);
}

}  // namespace ostrel::app
