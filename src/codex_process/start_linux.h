// Starting Codex on Linux, where there is no desktop app: the command-line tool
// in the user's terminal emulator.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "codex_process/error.h"
#include "codex_process/world.h"

namespace ostrel::codex_process {

// A terminal emulator and the arguments that come before the program it runs.
struct TerminalEmulator {
  std::string program;
  std::vector<std::string> run_args;
};

// $TERMINAL when set, else the first well-known emulator found on our PATH.
[[nodiscard]] std::optional<TerminalEmulator> find_terminal_emulator(World& world);

// True when the CLI was started in a terminal, false when there is no CLI or no
// terminal, or why the terminal could not be started.
[[nodiscard]] std::expected<bool, Error> start_codex_linux(World& world);

}  // namespace ostrel::codex_process
