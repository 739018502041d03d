/*
 * Drives start_codex_macos through a FakeWorld that holds scripted answers, the paths that exist
 * and a log of the programs run. A test seeds the world, calls the launcher, then reads the result
 * together with the log, because the log shows which candidates were tried or passed over. The
 * result is true, false or an Error, and the tests keep false (nothing started) apart from an
 * Error (a needed program could not be run). The TerminalScript tests at the end check the quoting
 * of the CLI path, first as text and then by running the command in a real shell.
 */
#include "codex_process/start_macos.h"

#include <gtest/gtest.h>

#include "fake_world.h"
#include "fs/program_runner.h"
#include "support/temp_dir.h"

namespace ostrel::codex_process {
namespace {

using testing::answer_exit;
using testing::answer_ok;
using testing::cannot_start;
using testing::FakeWorld;

const std::string chatgpt = "/Applications/ChatGPT.app";
const std::string codex = "/Applications/Codex.app";

// FakeWorld matches on the program and its arguments joined by single spaces, so this text has to
// follow the launcher's arguments exactly or the scripted answer is missed.
std::string plist_buddy(const std::string& bundle) {
  return "/usr/libexec/PlistBuddy -c Print :CFBundleIdentifier " + bundle + "/Contents/Info.plist";
}
// Unlike PlistBuddy, defaults takes the path of the plist without its extension.
std::string defaults_read(const std::string& bundle) {
  return "defaults read " + bundle + "/Contents/Info CFBundleIdentifier";
}

// A bundle that exists and has an Info.plist file.
void add_bundle(FakeWorld& world, const std::string& bundle) {
  world.existing.insert(bundle);
  world.regular_files.insert(bundle + "/Contents/Info.plist");
}

// One way is answered per round and the others fail, so the last log entry shows that nothing more
// ran after the success.
TEST(StartCodexMacos, EachLaunchWayStopsTheSearchWhenItSucceeds) {
  for (const std::string way : {"open -b com.openai.codex", "open codex:", "open -a Codex"}) {
    SCOPED_TRACE(way);
    FakeWorld world;
    world.answer(way, answer_ok());
    // Compared with true on purpose: the result converts to bool as "no error", so EXPECT_TRUE
    // would also accept a value of false.
    EXPECT_EQ(start_codex_macos(world), true);
    EXPECT_EQ(world.log.back(), way);
    EXPECT_EQ(world.calls.back().streams, Streams::discard);
  }
}

TEST(StartCodexMacos, ABundleWithAForeignIdentifierIsNeverLaunched) {
  FakeWorld world;
  add_bundle(world, chatgpt);
  add_bundle(world, codex);
  world.answer(plist_buddy(chatgpt), answer_ok("com.openai.chat\n"));
  world.answer(plist_buddy(codex), answer_ok("  com.openai.codex\n"));
  world.answer("open " + codex, answer_ok());
  EXPECT_EQ(start_codex_macos(world), true);
  EXPECT_FALSE(world.logged("open " + chatgpt));
  EXPECT_FALSE(world.logged(defaults_read(chatgpt)));
  EXPECT_EQ(world.log.back(), "open " + codex);
  EXPECT_EQ(world.calls.back().streams, Streams::inherit);
  // Two failed launch attempts come before the first bundle check, so a new launch way ahead of
  // the bundles would shift this index.
  EXPECT_EQ(world.calls[2].streams, Streams::capture);  // PlistBuddy
}

TEST(StartCodexMacos, DefaultsIsAskedWhenPlistBuddyGivesNoIdentifier) {
  // Output that is blank after trimming counts the same as a failing exit: both send the question
  // on to defaults.
  for (const RunResult& buddy : {answer_ok("  \n"), answer_exit(1)}) {
    FakeWorld world;
    add_bundle(world, chatgpt);
    world.answer(plist_buddy(chatgpt), buddy);
    world.answer(defaults_read(chatgpt), answer_ok("com.example.other\n"));
    // defaults names a foreign identifier and nothing else is there to start, which gives false
    // and not an error.
    EXPECT_EQ(start_codex_macos(world), false);
    EXPECT_TRUE(world.logged(defaults_read(chatgpt)));
    EXPECT_FALSE(world.logged("open " + chatgpt));
  }
}

// With no identifier to judge by, the name Codex.app is enough for the bundle to be opened.
TEST(StartCodexMacos, ABundleWithAnUnknownIdentifierIsLaunchedByItsFileName) {
  struct Case {
    std::string name;
    bool plist_is_file;
    RunResult buddy;
  };
  const std::vector<Case> cases{
      {"how neither tool can read it", true, answer_exit(1)},
      {"how PlistBuddy cannot be started", true, cannot_start("gone")},
      {"how there is no Info.plist file", false, answer_ok("com.example.other")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorld world;
    world.home = "/Users/u";
    const std::string bundle = "/Users/u/Applications/Codex.app";
    world.existing.insert(bundle);
    if (c.plist_is_file)
      world.regular_files.insert(bundle + "/Contents/Info.plist");
    world.answer(plist_buddy(bundle), c.buddy);
    world.answer("open " + bundle, answer_ok());
    EXPECT_EQ(start_codex_macos(world), true);
    EXPECT_EQ(world.log.back(), "open " + bundle);
    // PlistBuddy that could not be started leaves the identifier unknown at once.
    EXPECT_EQ(world.logged(defaults_read(bundle)), c.plist_is_file && c.buddy.has_value());
  }
}

TEST(StartCodexMacos, ABundleThatDoesNotOpenGivesWayToTheNextCandidate) {
  FakeWorld world;
  // The trailing slash must not show up doubled in the bundle path, as the open command scripted
  // below has a single one.
  world.home = "/Users/u/";
  world.existing.insert(chatgpt);
  world.existing.insert("/Users/u/Applications/ChatGPT.app");
  world.answer("open " + chatgpt, answer_exit(1));
  world.answer("open /Users/u/Applications/ChatGPT.app", answer_ok());
  EXPECT_EQ(start_codex_macos(world), true);
}

// An open that cannot be started at all ends in an Error naming the bundle, whereas the exit
// status 1 in the test above moves on to the next candidate.
TEST(StartCodexMacos, ABundleThatCannotBeOpenedFails) {
  FakeWorld world;
  world.existing.insert(codex);
  world.answer("open " + codex, cannot_start("No such file or directory (os error 2)"));
  auto started = start_codex_macos(world);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(),
            (Error{Code::app_not_opened, codex, "No such file or directory (os error 2)"}));
}

TEST(StartCodexMacos, RunsTheFoundCliInANewTerminalWindow) {
  FakeWorld world;
  world.env_vars["CODEX_BIN"] = "/opt/codex/bin/codex";
  world.regular_files.insert("/opt/codex/bin/codex");
  const std::string script =
      "tell application \"Terminal\" to do script \"exec '/opt/codex/bin/codex'\"";
  world.answer("osascript -e " + script, answer_ok());
  EXPECT_EQ(start_codex_macos(world), true);
  // The log joins arguments with spaces, so the argument list itself has to show that the script
  // is passed as one argument.
  ASSERT_EQ(world.calls.back().args, (std::vector<std::string>{"-e", script}));
  EXPECT_EQ(world.calls.back().streams, Streams::discard);
}

TEST(StartCodexMacos, TheTerminalScriptDecidesWhetherTheCliStarted) {
  FakeWorld refused;
  refused.regular_files.insert("/usr/local/bin/codex");
  EXPECT_EQ(start_codex_macos(refused), false);  // osascript exits 1

  FakeWorld missing;
  missing.regular_files.insert("/usr/local/bin/codex");
  // Built with terminal_script so that this test does not depend on the wording, which the
  // TerminalScript tests pin down.
  missing.answer("osascript -e " + terminal_script("/usr/local/bin/codex"),
                 cannot_start("No such file or directory (os error 2)"));
  auto started = start_codex_macos(missing);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), (Error{Code::terminal_app_not_started, "osascript",
                                    "No such file or directory (os error 2)"}));
}

TEST(TerminalScript, QuotesForTheShellThenForAppleScript) {
  EXPECT_EQ(terminal_script(R"(/tmp/a'b"c\d/codex)"),
            R"(tell application "Terminal" to do script "exec '/tmp/a'\\''b\"c\\d/codex'")");
  // The byte FF cannot occur in UTF-8, so it is replaced by U+FFFD in the script.
  EXPECT_EQ(terminal_script("/tmp/\xFF/codex"),
            "tell application \"Terminal\" to do script \"exec '/tmp/\uFFFD/codex'\"");
}

// Reads the AppleScript string literal of `do script "…"` back into its text.
std::string script_command(const std::string& script) {
  const std::string opening = "do script \"";
  std::size_t at = script.find(opening) + opening.size();
  std::string text;
  for (; at < script.size() && script[at] != '"'; ++at) {
    // A backslash stands for the character after it, so an escaped quote is copied and the loop
    // ends at the unescaped closing one.
    if (script[at] == '\\')
      ++at;
    text += script[at];
  }
  return text;
}

TEST(TerminalScript, TheTerminalShellRunsExactlyTheCliFile) {
  ostrel::testing::TempDir dir;
  const std::string cli = dir.write(R"(it's a "quoted" \ dir/codex)",
                                    "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$0\"\n", 0755);
  const std::string command = script_command(terminal_script(cli));
  auto ran = fs::run_program({"/bin/sh", {"-c", command}, Streams::capture, std::nullopt});
  ASSERT_TRUE(ran) << ran.error().detail;
  EXPECT_TRUE(ran->succeeded()) << ran->err;
  // The CLI prints its argument count and its own path: a count of 0 and the whole path show that
  // the spaces and quotes did not split it.
  EXPECT_EQ(ran->out, "0|" + cli);
}

}  // namespace
}  // namespace ostrel::codex_process
