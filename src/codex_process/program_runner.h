// Runs outside programs with posix_spawn: no shell, streams discarded, inherited
// or captured, one environment variable replaced for the child, and a time limit.
#pragma once

#include <chrono>
#include <expected>
#include <string>

#include "codex_process/program.h"

namespace ostrel::codex_process {

// Long enough for any of the system tools we run; a program that hangs must not
// hold the command forever.
inline constexpr std::chrono::milliseconds default_time_limit{30'000};

// Runs `call` and waits for it. A program still running after `time_limit` is
// killed and its exit reports `timed_out`. Output is collected until the program
// itself has exited, even when something it started keeps the streams open.
[[nodiscard]] RunResult run_program(const ProgramCall& call,
                                    std::chrono::milliseconds time_limit = default_time_limit);

// Starts `call` in a new session with its streams discarded and does not wait;
// the child is reaped in the background when it ends.
[[nodiscard]] std::expected<void, std::string> launch_program(const ProgramCall& call);

// The system's text for an error number, ending with the number, e.g.
// "No such file or directory (os error 2)".
[[nodiscard]] std::string os_error_text(int error_number);

}  // namespace ostrel::codex_process
