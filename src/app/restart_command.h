// `restart_codex`, adapted from the Codex process library: it ignores its
// arguments and answers with the outcome object, or is rejected with the failure's code and
// its text from the catalogue.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "codex_process/error.h"
#include "codex_process/restart_outcome.h"
#include "commands/command_set.h"

namespace ostrel::app {

using RestartFn =
    std::function<std::expected<codex_process::RestartOutcome, codex_process::Error>()>;

void add_restart_command(commands::CommandSet& set, RestartFn restart);

}  // namespace ostrel::app
