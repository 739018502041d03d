// `restart_codex` for the dispatcher, and `ostrel codex restart` for the command line.
#pragma once

#include <expected>
#include <functional>
#include <iosfwd>
#include <string>

#include "codex_process/restart_outcome.h"
#include "shell/dispatcher/dispatcher.h"

namespace ostrel::codex_process {

using RestartFn = std::function<std::expected<RestartOutcome, std::string>()>;

// The restart on this machine, with the recipe of the platform we were built for.
[[nodiscard]] std::expected<RestartOutcome, std::string> restart_on_this_machine();

// Registers the serial command `restart_codex`: it ignores its arguments and
// answers with the outcome object, or is rejected with the failure message.
void register_restart_command(Dispatcher& dispatcher, RestartFn restart = restart_on_this_machine);

// `ostrel codex restart`: prints the outcome's message to `out` and returns 0, or
// prints the failure message to `err` and returns 1.
int run_codex_restart_cli(std::ostream& out, std::ostream& err,
                          const RestartFn& restart = restart_on_this_machine);

}  // namespace ostrel::codex_process
