/*
 * Answers each World call from the operating system or the program runner, holding no state but
 * the time limit for run.
 */
#include "codex_process/system_world.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

#include "fs/user_home.h"

namespace ostrel::codex_process {

RunResult SystemWorld::run(const ProgramCall& call) {
  // The limit applies to programs that are waited for; launch takes none.
  return fs::run_program(call, time_limit_);
}

std::expected<void, fs::Error> SystemWorld::launch(const ProgramCall& call) {
  return fs::launch_program(call);
}

bool SystemWorld::exists(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link whose target is gone counts as absent.
  return ::stat(path.c_str(), &st) == 0;
}

bool SystemWorld::is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SystemWorld::is_executable_file(const std::string& path) {
  // Directories carry execute bits too, so access alone would accept them.
  return is_regular_file(path) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> SystemWorld::env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr)
    return std::nullopt;
  return std::string(value);
}

std::optional<std::string> SystemWorld::home_dir() {
  return fs::user_home();
}

void SystemWorld::sleep(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

}  // namespace ostrel::codex_process
