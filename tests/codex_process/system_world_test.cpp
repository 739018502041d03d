#include "codex_process/system_world.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "codex_process/restart.h"
#include "error_printer.h"
#include "support/temp_dir.h"

namespace ostrel::codex_process {
namespace {

using ostrel::testing::read_file;
using ostrel::testing::TempDir;

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
 public:
  void set(const std::string& name, const std::string& value) {
    // Has to come before setenv, or the new value would be saved as the old one.
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  ~EnvGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  void remember(const std::string& name) {
    const char* old = std::getenv(name.c_str());
    // The text is copied because a later setenv may invalidate the pointer from getenv. An empty
    // optional records that the variable was not set, so the destructor unsets it instead of
    // leaving an empty value.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A link is judged by what it points at: the one to the tool counts as an executable regular file,
// while the dangling one counts as missing although the link itself is there.
TEST(SystemWorld, FileQueriesFollowSymbolicLinks) {
  TempDir dir;
  const std::string file = dir.write("file", "x", 0644);
  const std::string tool = dir.write("tool", "#!/bin/sh\n", 0755);
  std::filesystem::create_symlink(tool, dir.at("link-to-tool"));
  std::filesystem::create_symlink(dir.at("missing"), dir.at("dangling"));
  SystemWorld world;
  struct Case {
    std::string path;
    bool exists;
    bool regular;
    bool executable;
  };
  const std::vector<Case> cases{
      {dir.path(), true, false, false},
      {file, true, true, false},
      {tool, true, true, true},
      {dir.at("link-to-tool"), true, true, true},
      {dir.at("dangling"), false, false, false},
      {dir.at("missing"), false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(world.exists(c.path), c.exists);
    EXPECT_EQ(world.is_regular_file(c.path), c.regular);
    EXPECT_EQ(world.is_executable_file(c.path), c.executable);
  }
}

// The Linux recipe against the real machine, with stand-ins for pgrep, pkill and
// the terminal put first on PATH: nothing outside the scratch folder is touched.
TEST(SystemWorld, RestartsTheCliThroughRealProgramsOnLinux) {
  TempDir dir;
  const std::string log = dir.at("log");
  // Printing a pid and exiting with 0 is how pgrep reports a match, so the restart finds a process
  // to stop.
  dir.write("bin/pgrep", "#!/bin/sh\necho \"pgrep $*\" >> '" + log + "'\necho 99\n", 0755);
  dir.write("bin/pkill", "#!/bin/sh\necho \"pkill $*\" >> '" + log + "'\n", 0755);
  // The terminal runs what follows its -e, as a real one does.
  dir.write("bin/fake-terminal", "#!/bin/sh\n[ \"$1\" = -e ] && shift && exec \"$@\"\n", 0755);
  // The space in the folder name checks that the path reaches the terminal as one argument.
  const std::string cli =
      dir.write("cli dir/codex", "#!/bin/sh\necho \"codex started\" >> '" + log + "'\n", 0755);

  EnvGuard env;
  // The scratch folder comes first so that its pgrep and pkill win over the system's; the rest
  // keeps ordinary tools reachable.
  env.set("PATH", dir.at("bin") + ":/usr/bin:/bin");
  env.set("TERMINAL", "fake-terminal");
  // The trailing newline must be trimmed, or the path would name no file.
  env.set("CODEX_BIN", cli + "\n");
  SystemWorld world;
  auto outcome = restart_codex(world, RestartRecipe::linux);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, (RestartOutcome{true, true, "已重启 ChatGPT/Codex，新配置已生效"}));
  const std::string expected = "pgrep -x codex\npkill -x codex\ncodex started\n";
  // The CLI may write its line after restart_codex has returned, so the log is polled for up to
  // 200 × 50 ms, which is 10 seconds.
  for (int i = 0; i < 200 && read_file(log) != expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds{50});
  }
  EXPECT_EQ(read_file(log), expected);
}

}  // namespace
}  // namespace ostrel::codex_process
