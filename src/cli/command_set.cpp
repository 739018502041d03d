#include "cli/command_set.h"

#include <filesystem>
#include <system_error>

#include "codex_process/restart_command.h"
#include "shell/dispatcher/config_commands.h"
#include "update/update_commands.h"

namespace ostrel::cli {

// The update commands' host on the command line: there are no windows, so progress
// events go nowhere.
struct CommandSet::UpdateServices final : update::UpdateHost {
  void emit_to_window(const std::string&, const std::string&, const nlohmann::json&) override {}
  [[nodiscard]] std::filesystem::path executable_path() const override {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
  }
  std::unique_ptr<update::UpdateCommands> commands;
};

CommandSet::CommandSet() : update_(std::make_unique<UpdateServices>()) {
  register_config_commands(dispatcher_);
  codex_process::register_restart_command(dispatcher_);
  update_->commands = update::register_update_commands(dispatcher_, *update_);
}

CommandSet::~CommandSet() = default;

}  // namespace ostrel::cli
