// Everything the restart recipes need from the machine, behind one interface so
// that the recipes can be run against a scripted stand-in.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "fs/program.h"

namespace ostrel::codex_process {

// The recipes speak of programs in the floor's terms.
using fs::EnvOverride;
using fs::ProgramCall;
using fs::ProgramExit;
using fs::RunResult;
using fs::Streams;

class World {
 public:
  virtual ~World() = default;

  // Runs a program to its end (or its time limit).
  virtual RunResult run(const ProgramCall& call) = 0;
  // Starts a program in its own session without waiting for it; for programs
  // that live on, such as a terminal window. Its streams are discarded.
  virtual std::expected<void, fs::Error> launch(const ProgramCall& call) = 0;

  // File queries; each follows symbolic links.
  virtual bool exists(const std::string& path) = 0;
  virtual bool is_regular_file(const std::string& path) = 0;
  virtual bool is_executable_file(const std::string& path) = 0;

  // An environment variable of this process, as raw bytes.
  virtual std::optional<std::string> env(const std::string& name) = 0;
  // The user's home directory; none when it cannot be found.
  virtual std::optional<std::string> home_dir() = 0;

  virtual void sleep(std::chrono::milliseconds duration) = 0;
};

}  // namespace ostrel::codex_process
