// The real machine: programs through the program runner, the file system, the
// environment and the account database.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "codex_process/world.h"
#include "fs/program_runner.h"

namespace ostrel::codex_process {

class SystemWorld final : public World {
 public:
  explicit SystemWorld(std::chrono::milliseconds time_limit = fs::default_time_limit)
      : time_limit_(time_limit) {}

  RunResult run(const ProgramCall& call) override;
  std::expected<void, fs::Error> launch(const ProgramCall& call) override;
  bool exists(const std::string& path) override;
  bool is_regular_file(const std::string& path) override;
  bool is_executable_file(const std::string& path) override;
  std::optional<std::string> env(const std::string& name) override;
  std::optional<std::string> home_dir() override;
  void sleep(std::chrono::milliseconds duration) override;

 private:
  std::chrono::milliseconds time_limit_;
};

}  // namespace ostrel::codex_process
