/*
 * Runs real child processes, most of them small /bin/sh scripts, to pin down what run_program and
 * launch_program promise. A child that started gives a result, even when it fails, is killed or
 * runs out of time; an Error is kept for a program that could not be started. The scripts report
 * what they see through their output, exit status or a file in a TempDir, and the tests compare
 * that with the result. launch_program differs in that it returns while the child is still
 * running.
 */
#include "fs/program_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "fs/messages.h"
#include "fs/own_environment.h"
#include "support/temp_dir.h"

namespace ostrel::fs {
namespace {

using testing::read_file;
using testing::TempDir;

// With sh -c the first parameter after the script becomes $0 and the second $1, which the scripts
// below rely on.
ProgramCall shell(std::string script, Streams streams, std::vector<std::string> params = {}) {
  ProgramCall call{"/bin/sh", {"-c", std::move(script)}, streams, std::nullopt};
  call.args.insert(call.args.end(), params.begin(), params.end());
  return call;
}

TEST(RunProgram, CapturesOutputErrorAndExitStatus) {
  auto ran = run_program(shell("printf 'out\\n'; printf err >&2; exit 3", Streams::capture));
  ASSERT_TRUE(ran) << message(ran.error());
  EXPECT_EQ(ran->code, 3);
  EXPECT_FALSE(ran->succeeded());
  EXPECT_EQ(ran->out, "out\n");
  EXPECT_EQ(ran->err, "err");
}

// 300000 bytes are more than the usual 64 KiB of a Linux pipe, so the output has to be read while
// the child runs; waiting for its exit first would block both sides.
TEST(RunProgram, CapturesMoreThanAPipeHolds) {
  auto ran = run_program(shell("head -c 300000 /dev/zero", Streams::capture));
  ASSERT_TRUE(ran) << message(ran.error());
  EXPECT_TRUE(ran->succeeded());
  EXPECT_EQ(ran->out.size(), 300000u);
}

TEST(RunProgram, SucceedsOnlyOnExitStatusZero) {
  for (int code : {0, 1, 42, 255}) {
    auto ran = run_program(shell("exit " + std::to_string(code), Streams::discard));
    ASSERT_TRUE(ran) << message(ran.error());
    EXPECT_EQ(ran->code, code);
    EXPECT_EQ(ran->succeeded(), code == 0);
  }
  // A child ended by a signal has no exit status, so code stays empty. timed_out stays false
  // because the signal did not come from a time limit.
  auto killed = run_program(shell("kill -9 $$", Streams::discard));
  ASSERT_TRUE(killed) << message(killed.error());
  EXPECT_EQ(killed->code, std::nullopt);
  EXPECT_FALSE(killed->succeeded());
  EXPECT_FALSE(killed->timed_out);
}

TEST(RunProgram, ConnectsTheStreamsAsAsked) {
  // The child compares its own streams with /dev/null by file identity and answers through its
  // exit status, as its output is thrown away.
  const std::string all_null =
      "[ /dev/stdin -ef /dev/null ] && [ /dev/stdout -ef /dev/null ] && "
      "[ /dev/stderr -ef /dev/null ]";
  auto discarded = run_program(shell(all_null, Streams::discard));
  ASSERT_TRUE(discarded) << message(discarded.error());
  EXPECT_TRUE(discarded->succeeded());

  // Standard input is /dev/null here too, so cat meets the end of input at once instead of waiting
  // for ours.
  auto captured =
      run_program(shell("[ /dev/stdin -ef /dev/null ] && cat && echo seen", Streams::capture));
  ASSERT_TRUE(captured) << message(captured.error());
  EXPECT_TRUE(captured->succeeded());
  EXPECT_EQ(captured->out, "seen\n");

  // Inherited output lands wherever ours goes: here, a file put in for the test.
  TempDir dir;
  const std::string file = dir.write("inherited", "");
  // Text still buffered from the test run would otherwise be written into the file once stdout is
  // redirected.
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  FILE* target = std::fopen(file.c_str(), "w");
  ASSERT_NE(target, nullptr);
  ::dup2(::fileno(target), STDOUT_FILENO);
  // The result is checked after stdout has been put back: a failing ASSERT returns at once and
  // would leave later output going to the file.
  auto inherited = run_program(shell("printf inherited", Streams::inherit));
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  std::fclose(target);
  ASSERT_TRUE(inherited) << message(inherited.error());
  EXPECT_EQ(read_file(file), "inherited");
  EXPECT_EQ(inherited->out, "");
}

TEST(RunProgram, ReplacesOneVariableForTheChildOnly) {
  ::setenv("OSTREL_RUNNER_VALUE", "old", 1);
  ::setenv("OSTREL_RUNNER_KEPT", "kept", 1);
  // The count from grep shows that the variable was replaced and not added a second time. env and
  // grep have full paths because the second run sets PATH to /nowhere.
  ProgramCall call = shell(
      "printf '%s|%s|%s|' \"$OSTREL_RUNNER_VALUE\" \"$OSTREL_RUNNER_KEPT\" \"$PATH\"; "
      "/usr/bin/env | /bin/grep -c '^OSTREL_RUNNER_VALUE='",
      Streams::capture);
  call.program = "sh";  // a bare name is found on our PATH, not the child's
  call.env = EnvOverride{"OSTREL_RUNNER_VALUE", "new value"};
  auto ran = run_program(call);
  ASSERT_TRUE(ran) << message(ran.error());
  EXPECT_EQ(ran->out, "new value|kept|" + std::string(std::getenv("PATH")) + "|1\n");
  EXPECT_STREQ(std::getenv("OSTREL_RUNNER_VALUE"), "old");

  call.env = EnvOverride{"PATH", "/nowhere"};
  ran = run_program(call);
  ASSERT_TRUE(ran) << message(ran.error());
  // sh was still found although the child's PATH leads nowhere, so the lookup used ours.
  EXPECT_EQ(ran->out, "old|kept|/nowhere|1\n");
  ::unsetenv("OSTREL_RUNNER_VALUE");
  ::unsetenv("OSTREL_RUNNER_KEPT");
}

// What we set for our own libraries stays ours; a value the user gave is theirs and is passed on.
TEST(RunProgram, ChildrenDoNotInheritTheVariablesWeSetForOurselves) {
  ::setenv("OSTREL_RUNNER_USERS", "user's", 1);
  set_own_variable("OSTREL_RUNNER_OWN", "ours");
  // The variable already has a value from the user, so this call must leave it alone, and children
  // go on receiving it.
  set_own_variable("OSTREL_RUNNER_USERS", "ours");
  EXPECT_STREQ(std::getenv("OSTREL_RUNNER_OWN"), "ours");
  EXPECT_STREQ(std::getenv("OSTREL_RUNNER_USERS"), "user's");

  // The form ${NAME-unset} prints "unset" when the variable is absent but not when it is empty, so
  // the two cases cannot be mixed up.
  ProgramCall call = shell("printf '%s|%s' \"${OSTREL_RUNNER_OWN-unset}\" \"$OSTREL_RUNNER_USERS\"",
                           Streams::capture);
  auto ran = run_program(call);
  ASSERT_TRUE(ran) << message(ran.error());
  EXPECT_EQ(ran->out, "unset|user's");

  // Repeated with an override to show that replacing one variable does not let our own ones back
  // in.
  call.env = EnvOverride{"OSTREL_RUNNER_USERS", "replaced"};
  ran = run_program(call);
  ASSERT_TRUE(ran) << message(ran.error());
  EXPECT_EQ(ran->out, "unset|replaced");
  ::unsetenv("OSTREL_RUNNER_USERS");
}

TEST(RunProgram, ReportsAProgramThatCannotBeStarted) {
  TempDir dir;
  const std::string not_executable = dir.write("plain", "#!/bin/sh\n", 0644);
  struct Case {
    std::string program;
    std::string error;
  };
  const std::vector<Case> cases{
      {"/nonexistent/program", "No such file or directory (os error 2)"},
      {"ostrel-no-such-program", "No such file or directory (os error 2)"},
      {not_executable, "Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    // A start failure must look the same however the streams are connected, and must not turn into
    // a result with an exit status.
    for (Streams streams : {Streams::discard, Streams::capture, Streams::inherit}) {
      auto ran = run_program({c.program, {}, streams, std::nullopt});
      ASSERT_FALSE(ran) << c.program;
      EXPECT_EQ(ran.error(), (Error{Code::program_not_started, c.program, c.error}));
    }
  }
}

TEST(RunProgram, EndsAProgramThatOutlivesItsTimeLimitOrIsCancelled) {
  for (const bool cancelling : {false, true}) {
    TempDir dir;
    const std::string pid_file = dir.at("pid");
    std::atomic<bool> cancel{false};
    // Sets the flag after 300 ms in both rounds, but to false in the first, where the 300 ms limit
    // has to end the child. In the second the limit is 60 seconds, so cancelling is what ends it.
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds{300});
      cancel = cancelling;
    });
    // exec keeps the shell's process id, so the number written to the file is that of the sleep
    // itself.
    auto ran = run_program(shell("echo $$ > \"$0\"; exec sleep 60", Streams::capture, {pid_file}),
                           std::chrono::milliseconds{cancelling ? 60'000 : 300}, &cancel);
    // Joined before the ASSERT, which may return early: destroying a thread that is still joinable
    // ends the whole test program.
    canceller.join();
    ASSERT_TRUE(ran) << message(ran.error());
    EXPECT_EQ(ran->timed_out, !cancelling);
    EXPECT_EQ(ran->cancelled, cancelling);
    EXPECT_FALSE(ran->succeeded());
    const pid_t pid = std::stoi(read_file(pid_file));
    // Signal 0 just asks whether the process exists. A dead child that had not been waited for
    // would still be found.
    EXPECT_EQ(::kill(pid, 0), -1);  // ended and reaped
    EXPECT_EQ(errno, ESRCH);
  }
}

// The background sleep keeps the output pipe open for 30 seconds, so reading until end of file
// would run into the 10 second limit. The end of the shell itself has to be what counts.
TEST(RunProgram, DoesNotWaitForWhatTheProgramLeftHoldingItsOutput) {
  auto ran = run_program(shell("sleep 30 & echo done", Streams::capture),
                         std::chrono::milliseconds{10'000});
  ASSERT_TRUE(ran) << message(ran.error());
  EXPECT_FALSE(ran->timed_out);
  EXPECT_TRUE(ran->succeeded());
  EXPECT_EQ(ran->out, "done\n");
}

TEST(LaunchProgram, StartsWithoutWaitingAndReportsAStartFailure) {
  TempDir dir;
  const std::string marker = dir.at("marker");
  const std::string go = dir.at("go");
  // The child waits (a bounded while) for a file we create only once the launch
  // has returned; a launch that waited for the child would leave "waited".
  const std::string script =
      "i=0; while [ ! -e \"$1\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; "
      "if [ -e \"$1\" ]; then echo launched; else echo waited; fi > \"$0\".tmp; "
      "mv \"$0\".tmp \"$0\"";
  // marker arrives as $0 and go as $1. The script writes to a .tmp name and renames it, so the
  // polling below cannot read a half-written marker.
  ASSERT_TRUE(launch_program(shell(script, Streams::capture, {marker, go})));
  dir.write("go", "");
  // Polls for up to 20 seconds, longer than the child's own wait of about 10, so a wrong "waited"
  // would be seen too.
  for (int i = 0; i < 400 && read_file(marker).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds{50});
  }
  EXPECT_EQ(read_file(marker), "launched\n");

  // A start failure still has to come back to the caller, even though the launch does not wait for
  // the program to finish.
  auto missing = launch_program({"/nonexistent/terminal", {}, Streams::discard, std::nullopt});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (Error{Code::program_not_started, "/nonexistent/terminal",
                                    "No such file or directory (os error 2)"}));
}

}  // namespace
}  // namespace ostrel::fs
