// The configuration commands, adapted from the configuration manager:
// `apply_codex_config`, `install_codex_config`, `clear_codex_config` and
// `codex_config_status`. Each answers with the status object, or is rejected with
// the operation's message.
#pragma once

#include "commands/command_set.h"

namespace ostrel::app {

void add_config_commands(commands::CommandSet& set);

}  // namespace ostrel::app
