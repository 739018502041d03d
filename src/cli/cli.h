// The headless `ostrel` command line: everything but the desktop app.
#pragma once

#include <iosfwd>

#include "app/restart_command.h"

namespace ostrel::cli {

// Runs `ostrel <subcommand> ...` (argv[0] is the program). Returns the exit code:
// 0 on success, 1 when the operation failed, 2 for a usage error.
int run(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err);

using app::RestartFn;

// `ostrel codex restart`, through the program's `restart_codex` command with
// `restart` behind it: prints the outcome's message to `out` and returns 0, or
// prints the failure message to `err` and returns 1.
int codex_restart(const RestartFn& restart, std::ostream& out, std::ostream& err);

// The usage text printed by --help and after a usage error.
[[nodiscard]] const char* usage();

}  // namespace ostrel::cli
