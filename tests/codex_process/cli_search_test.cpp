/*
 * Finding the codex command line goes through three stages: the CODEX_BIN variable, then `which`
 * run with a specially built PATH, then a fixed list of candidate files. Each test scripts a
 * FakeWorld and reads its log to see how far the search went. The first two tests cover the built
 * PATH on its own, since `which` depends on it.
 */
#include "codex_process/cli_search.h"

#include <gtest/gtest.h>

#include "fake_world.h"

namespace ostrel::codex_process {
namespace {

using testing::answer_ok;
using testing::cannot_start;
using testing::FakeWorld;

const std::string which = "/usr/bin/which codex";
const std::string system_dirs =
    "/opt/homebrew/bin:/opt/homebrew/sbin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";

// The empty entries in PATH vanish, /usr/bin and /Users/u/.local/bin are already listed, and
// /custom appears twice, so the whole variable adds just one /custom at the end.
TEST(CliSearchPath, PutsHomeFoldersFirstThenSystemFoldersThenPathWithoutRepeats) {
  FakeWorld world;
  world.home = "/Users/u";
  world.env_vars["PATH"] = "/usr/bin::/custom:/Users/u/.local/bin:/custom:";
  EXPECT_EQ(cli_search_path(world),
            "/Users/u/.local/bin:/Users/u/.cargo/bin:/Users/u/.bun/bin:/Users/u/.npm-global/bin:"
            "/Users/u/Library/pnpm:" +
                system_dirs + ":/custom");
}

TEST(CliSearchPath, LeavesOutWhatIsUnknown) {
  FakeWorld world;
  EXPECT_EQ(cli_search_path(world), system_dirs);
  // The valid /custom entry is lost too, because the variable is judged as a whole and not entry
  // by entry.
  world.env_vars["PATH"] = "/custom:/bad\xFF";
  EXPECT_EQ(cli_search_path(world), system_dirs);  // not valid Unicode: skipped whole
}

TEST(FindCodexCli, CodexBinIsTrimmedAndUsedWhenItNamesAFile) {
  FakeWorld world;
  world.env_vars["CODEX_BIN"] = " \t/opt/my codex/codex \n";
  world.regular_files.insert("/opt/my codex/codex");
  EXPECT_EQ(find_codex_cli(world), "/opt/my codex/codex");
  EXPECT_TRUE(world.log.empty());
}

// The four values fail for different reasons: a path that exists but is no regular file, a missing
// path, blanks only, and invalid Unicode. The last is registered as a file below so that only its
// encoding can rule it out.
TEST(FindCodexCli, CodexBinThatIsNoFileIsIgnored) {
  for (const std::string value :
       {"/opt/codex", "/missing/codex", "   ", "/usr/local/bin/codex\xFF"}) {
    FakeWorld world;
    world.env_vars["CODEX_BIN"] = value;
    world.existing.insert("/opt/codex");
    world.regular_files.insert("/usr/local/bin/codex\xFF");
    world.answer(which, answer_ok("/usr/local/bin/codex\n"));
    world.regular_files.insert("/usr/local/bin/codex");
    EXPECT_EQ(find_codex_cli(world), "/usr/local/bin/codex");
    EXPECT_EQ(world.log, std::vector<std::string>{which});
  }
}

TEST(FindCodexCli, WhichSearchesTheBuiltPathInItsOwnEnvironment) {
  FakeWorld world;
  world.home = "/home/u";
  // The answer is trimmed before use, and it wins although .local/bin also holds a codex file.
  world.answer(which, answer_ok("  /home/u/.bun/bin/codex\n"));
  world.regular_files.insert("/home/u/.bun/bin/codex");
  world.regular_files.insert("/home/u/.local/bin/codex");
  EXPECT_EQ(find_codex_cli(world), "/home/u/.bun/bin/codex");
  ASSERT_EQ(world.calls.size(), 1u);
  EXPECT_EQ(world.calls[0].streams, Streams::capture);
  ASSERT_TRUE(world.calls[0].env);
  EXPECT_EQ(world.calls[0].env->name, "PATH");
  // The child must search the built path; the PATH inherited by this process may lack the home
  // folders.
  EXPECT_EQ(world.calls[0].env->value, cli_search_path(world));
}

// An unusable answer from `which` does not end the search. The candidate in .local/bin is a folder
// and is passed over, then .npm-global comes before /opt/homebrew.
TEST(FindCodexCli, FallsBackToTheFixedCandidatesInOrder) {
  struct Case {
    std::string name;
    RunResult which_result;
  };
  const std::vector<Case> cases{
      {"which answers a folder", answer_ok("/home/u/.local/bin\n")},
      {"which answers nothing", answer_ok("")},
      {"which finds nothing", testing::answer_exit(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorld world;
    world.home = "/home/u";
    world.existing.insert("/home/u/.local/bin");
    world.existing.insert("/home/u/.local/bin/codex");  // a folder, not the CLI
    world.answer(which, c.which_result);
    world.regular_files.insert("/home/u/.npm-global/bin/codex");
    world.regular_files.insert("/opt/homebrew/bin/codex");
    EXPECT_EQ(find_codex_cli(world), "/home/u/.npm-global/bin/codex");
  }
  // Without a home folder the system candidates still count; `which` is unscripted here and so
  // exits with 1.
  FakeWorld homeless;
  homeless.regular_files.insert("/usr/local/bin/codex");
  EXPECT_EQ(find_codex_cli(homeless), "/usr/local/bin/codex");
}

// Unlike a non-zero exit, a failed start gives no result at all, even though a fixed candidate
// exists.
TEST(FindCodexCli, AWhichThatCannotStartEndsTheSearch) {
  FakeWorld world;
  world.answer(which, cannot_start("No such file or directory (os error 2)"));
  world.regular_files.insert("/usr/local/bin/codex");
  EXPECT_EQ(find_codex_cli(world), std::nullopt);
}

}  // namespace
}  // namespace ostrel::codex_process
