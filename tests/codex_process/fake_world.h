// A scripted stand-in for the machine: records every program run, launch and
// pause in one log, and answers runs from a table keyed by the command line.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "codex_process/world.h"
#include "error_printer.h"

namespace ostrel::codex_process::testing {

inline ProgramExit exited(int code, std::string out = "", std::string err = "") {
  ProgramExit exit;
  exit.code = code;
  exit.out = std::move(out);
  exit.err = std::move(err);
  return exit;
}

inline RunResult answer_ok(std::string out = "") {
  return exited(0, std::move(out));
}
inline RunResult answer_exit(int code, std::string err = "") {
  return exited(code, "", std::move(err));
}
inline RunResult cannot_start(std::string error) {
  return std::unexpected(fs::Error{fs::Code::program_not_started, {}, std::move(error)});
}

// "program arg1 arg2 ...", the key of the answer table and the text of the log.
inline std::string command_line(const ProgramCall& call) {
  std::string line = call.program;
  for (const std::string& a : call.args)
    line += " " + a;
  return line;
}

class FakeWorld final : public World {
 public:
  // Runs not in the table exit with status 1, as a tool that finds nothing does.
  std::map<std::string, RunResult> answers;
  std::map<std::string, std::string> launch_errors;  // launch command line -> start error
  std::set<std::string> existing;                    // directories and other non-files
  std::set<std::string> regular_files;
  std::set<std::string> executables;
  std::map<std::string, std::string> env_vars;
  std::optional<std::string> home;

  std::vector<std::string> log;
  std::vector<ProgramCall> calls;  // runs and launches, in order

  void answer(const std::string& line, RunResult result) { answers.insert_or_assign(line, result); }

  RunResult run(const ProgramCall& call) override {
    calls.push_back(call);
    const std::string line = command_line(call);
    log.push_back(line);
    auto it = answers.find(line);
    return it == answers.end() ? answer_exit(1) : it->second;
  }

  std::expected<void, fs::Error> launch(const ProgramCall& call) override {
    calls.push_back(call);
    const std::string line = command_line(call);
    log.push_back("launch " + line);
    if (auto it = launch_errors.find(line); it != launch_errors.end()) {
      return std::unexpected(fs::Error{fs::Code::program_not_started, call.program, it->second});
    }
    return {};
  }

  bool exists(const std::string& path) override {
    return existing.contains(path) || regular_files.contains(path) || executables.contains(path);
  }
  bool is_regular_file(const std::string& path) override {
    return regular_files.contains(path) || executables.contains(path);
  }
  bool is_executable_file(const std::string& path) override { return executables.contains(path); }

  std::optional<std::string> env(const std::string& name) override {
    auto it = env_vars.find(name);
    if (it == env_vars.end())
      return std::nullopt;
    return it->second;
  }
  std::optional<std::string> home_dir() override { return home; }

  void sleep(std::chrono::milliseconds duration) override {
    log.push_back("sleep " + std::to_string(duration.count()) + "ms");
  }

  [[nodiscard]] bool logged(const std::string& line) const {
    for (const std::string& l : log) {
      if (l == line)
        return true;
    }
    return false;
  }
};

}  // namespace ostrel::codex_process::testing
