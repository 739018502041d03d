/*
 * On Linux codex is started by launching its command line inside a terminal emulator. The emulator
 * comes from the TERMINAL variable or from a list of known names searched on PATH, and each has
 * its own option for running a command. Most tests only inspect the call recorded by FakeWorld;
 * the last one runs the shell part for real to prove that the path survives quoting.
 */
#include "codex_process/start_linux.h"

#include <gtest/gtest.h>

#include "fake_world.h"
#include "fs/program_runner.h"
#include "support/temp_dir.h"

namespace ostrel::codex_process {
namespace {

using testing::FakeWorld;

// With `sh -c`, the argument after the script becomes $0. The CLI path is therefore passed as data
// and never parsed as shell code, and exec replaces the shell with the CLI.
const std::vector<std::string> shell_exec{"/bin/sh", "-c", "exec \"$0\""};

// A world where the CLI is found and PATH is "/usr/local/bin:/usr/bin".
FakeWorld with_cli() {
  FakeWorld world;
  // Setting CODEX_BIN settles the CLI lookup without running `which`, so the log stays empty until
  // something is launched.
  world.env_vars["CODEX_BIN"] = "/opt/codex";
  world.regular_files.insert("/opt/codex");
  world.env_vars["PATH"] = "/usr/local/bin::/usr/bin";
  return world;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// xterm is installed alongside the other emulators to show that it is the last choice. The run
// option differs by emulator, so a wrong pairing would open a terminal without running the
// command.
TEST(FindTerminalEmulator, TakesTheFirstKnownEmulatorOnPathWithItsOwnRunOption) {
  struct Case {
    std::vector<std::string> installed;
    TerminalEmulator expected;
  };
  const std::vector<Case> cases{
      {{"/usr/bin/xterm", "/usr/bin/x-terminal-emulator"},
       {"/usr/bin/x-terminal-emulator", {"-e"}}},
      {{"/usr/bin/xterm", "/usr/bin/gnome-terminal"}, {"/usr/bin/gnome-terminal", {"--"}}},
      {{"/usr/bin/xterm", "/usr/bin/konsole"}, {"/usr/bin/konsole", {"-e"}}},
      {{"/usr/bin/xterm", "/usr/local/bin/xfce4-terminal"},
       {"/usr/local/bin/xfce4-terminal", {"-x"}}},
      {{"/usr/bin/xterm"}, {"/usr/bin/xterm", {"-e"}}},
      // Found earlier on PATH wins for the same emulator.
      {{"/usr/bin/konsole", "/usr/local/bin/konsole"}, {"/usr/local/bin/konsole", {"-e"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.program);
    FakeWorld world = with_cli();
    for (const std::string& path : c.installed)
      world.executables.insert(path);
    auto found = find_terminal_emulator(world);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->program, c.expected.program);
    EXPECT_EQ(found->run_args, c.expected.run_args);
  }
}

TEST(FindTerminalEmulator, TerminalVariableComesFirstAndNonExecutablesDoNotCount) {
  FakeWorld world = with_cli();
  world.executables.insert("/usr/bin/xterm");
  world.regular_files.insert("/usr/local/bin/x-terminal-emulator");  // not executable
  // The value is trimmed and used without checking that the file exists, as this path is not
  // registered in the world. Its option is chosen from the last part of the path, hence `--`.
  world.env_vars["TERMINAL"] = " /opt/bin/gnome-terminal\n";
  auto chosen = find_terminal_emulator(world);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->program, "/opt/bin/gnome-terminal");
  EXPECT_EQ(chosen->run_args, std::vector<std::string>{"--"});

  // A blank value counts as unset, so the search on PATH takes over. It passes the
  // x-terminal-emulator file, which is not executable, and reaches xterm.
  world.env_vars["TERMINAL"] = "   ";
  chosen = find_terminal_emulator(world);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->program, "/usr/bin/xterm");

  world.executables.clear();
  EXPECT_EQ(find_terminal_emulator(world), std::nullopt);
}

// A launch returns once the program has started, while a run waits for its exit. The log prefix
// tells the two apart.
TEST(StartCodexLinux, LaunchesTheCliInTheTerminalWithoutWaitingForIt) {
  FakeWorld world = with_cli();
  world.env_vars["TERMINAL"] = "kitty";
  EXPECT_EQ(start_codex_linux(world), true);
  ASSERT_EQ(world.calls.size(), 1u);
  EXPECT_EQ(world.calls[0].program, "kitty");
  EXPECT_EQ(world.calls[0].args, concat(concat({"-e"}, shell_exec), {"/opt/codex"}));
  EXPECT_TRUE(world.log[0].starts_with("launch "));
}

// Both parts are needed, and lacking either gives false, not an error. With no terminal nothing is
// launched.
TEST(StartCodexLinux, FindsNothingWithoutCliOrTerminal) {
  FakeWorld no_terminal = with_cli();
  EXPECT_EQ(start_codex_linux(no_terminal), false);
  EXPECT_TRUE(no_terminal.log.empty());

  FakeWorld no_cli;
  no_cli.env_vars["TERMINAL"] = "kitty";
  EXPECT_EQ(start_codex_linux(no_cli), false);
  EXPECT_EQ(no_cli.log, std::vector<std::string>{"/usr/bin/which codex"});
}

TEST(StartCodexLinux, ATerminalThatCannotStartFails) {
  FakeWorld world = with_cli();
  world.env_vars["TERMINAL"] = "kitty";
  // The key is the plain joined command line, without the "launch " prefix that only the log
  // carries.
  world.launch_errors["kitty -e /bin/sh -c exec \"$0\" /opt/codex"] =
      "No such file or directory (os error 2)";
  auto started = start_codex_linux(world);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(),
            (Error{Code::terminal_not_started, "kitty", "No such file or directory (os error 2)"}));
}

// The folder name holds an apostrophe, double quotes, a backslash and spaces, any of which would
// break a path pasted into the script. The file itself prints its argument count and its own path.
TEST(StartCodexLinux, TheTerminalShellRunsExactlyTheCliFile) {
  ostrel::testing::TempDir dir;
  const std::string cli = dir.write(R"(it's a "quoted" \ dir/codex)",
                                    "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$0\"\n", 0755);
  FakeWorld world;
  world.env_vars["CODEX_BIN"] = cli;
  world.regular_files.insert(cli);
  world.env_vars["TERMINAL"] = "xterm";
  ASSERT_EQ(start_codex_linux(world), true);
  // What the terminal runs after its own option.
  const std::vector<std::string> command(world.calls[0].args.begin() + 1,
                                         world.calls[0].args.end());
  // Only the emulator's option is dropped, so this is the very command a terminal would run. The
  // leading 0 in the output shows that the CLI gets no extra arguments.
  auto ran = fs::run_program(
      {command[0], {command.begin() + 1, command.end()}, Streams::capture, std::nullopt});
  ASSERT_TRUE(ran) << ran.error().detail;
  EXPECT_EQ(ran->out, "0|" + cli);
}

}  // namespace
}  // namespace ostrel::codex_process
