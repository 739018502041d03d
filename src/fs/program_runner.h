// Runs outside programs with posix_spawn: no shell, streams discarded, inherited
// or captured, one environment variable replaced for the child, and a time limit.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <string>

#include "fs/program.h"

namespace ostrel::fs {

// Long enough for any of the system tools we run; a program that hangs must not
// hold the command forever.
inline constexpr std::chrono::milliseconds default_time_limit{30'000};

// Runs `call` and waits for it. A program still running after `time_limit` is
// killed and its exit reports `timed_out`; one still running once `cancel` (when given)
// turns true is killed and reports `cancelled`. Output is collected until the program
// itself has exited, even when something it started keeps the streams open.
[[nodiscard]] RunResult run_program(const ProgramCall& call,
                                    std::chrono::milliseconds time_limit = default_time_limit,
                                    const std::atomic<bool>* cancel = nullptr);

// Starts `call` in a new session with its streams discarded and does not wait;
// the child is reaped in the background when it ends.
[[nodiscard]] std::expected<void, Error> launch_program(const ProgramCall& call);

}  // namespace ostrel::fs
