// `restart_codex`, adapted from the Codex process library: it ignores its
// arguments and answers with the outcome object, or is rejected with the failure
// message.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "codex_process/restart_outcome.h"
#include "commands/command_set.h"

namespace ostrel::app {

using RestartFn = std::function<std::expected<codex_process::RestartOutcome, std::string>()>;

void add_restart_command(commands::CommandSet& set, RestartFn restart);

}  // namespace ostrel::app
