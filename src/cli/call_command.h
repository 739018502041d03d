// `ostrel call <command> [<json-args>|-]`: one command exactly as the interface
// would call it. The compact JSON answer goes to `out` (exit 0); a rejection's bare
// text goes to `err` (exit 1).
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "commands/command_set.h"

namespace ostrel::cli {

// `args_text` is the argument object's JSON text; none means no arguments.
int call_command(const commands::CommandSet& commands, const std::string& command,
                 const std::optional<std::string>& args_text, std::ostream& out, std::ostream& err);

}  // namespace ostrel::cli
