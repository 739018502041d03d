// One run of an outside program, and what came of it.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "fs/error.h"

namespace ostrel::fs {

// What the child's standard streams are connected to.
enum class Streams {
  discard,  // input, output and error on the null device
  inherit,  // the same as ours
  capture,  // output and error collected, input empty
};

// A variable set (or replaced) in the child's environment only.
struct EnvOverride {
  std::string name;
  std::string value;
};

// A program and its arguments, run directly (no shell). A program name without
// a "/" is looked up in our own PATH.
struct ProgramCall {
  std::string program;
  std::vector<std::string> args;
  Streams streams = Streams::discard;
  std::optional<EnvOverride> env;
};

struct ProgramExit {
  std::optional<int> code;  // none when a signal ended the program
  bool timed_out = false;   // the program outlived its time limit and was ended
  bool cancelled = false;   // the caller gave up on it and it was ended
  std::string out;          // captured output, when captured
  std::string err;          // captured error output, when captured

  [[nodiscard]] bool succeeded() const { return !timed_out && !cancelled && code == 0; }
};

// The exit, or why the program could not be started (Code::program_not_started).
using RunResult = std::expected<ProgramExit, Error>;

}  // namespace ostrel::fs
