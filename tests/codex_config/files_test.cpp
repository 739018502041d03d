/*
 * Checks how the Codex home is chosen from the environment and how its folders are made. The steps
 * of the first test build on each other, each one changing the variables the step before it left.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "codex_config/errors.h"
#include "codex_config/home.h"
#include "support/temp_home.h"

namespace ostrel::codex_config {
namespace {

using Files = ostrel::testing::TempHome;

TEST_F(Files, CodexHomeComesFromTheTrimmedVariableOrTheUserHome) {
  ::setenv("CODEX_HOME", ("  \n" + home.string() + " \t").c_str(), 1);
  EXPECT_EQ(codex_home().value(), home);  // need not exist yet

  ::setenv("CODEX_HOME", " \n\t ", 1);
  // A blank variable is an error, not a reason to fall back to the user's home.
  EXPECT_EQ(codex_home().error(), error_of(Code::codex_home_blank));

  put(root / "file", "x");
  ::setenv("CODEX_HOME", (" " + (root / "file").string()).c_str(), 1);
  EXPECT_EQ(codex_home().error(), error_of(Code::codex_home_not_a_directory, root / "file"));

  ::unsetenv("CODEX_HOME");
  ::setenv("HOME", (root / "user").c_str(), 1);
  // HOME counts only once CODEX_HOME is unset.
  EXPECT_EQ(codex_home().value(), root / "user" / ".codex");

  // A value that is not valid UTF-8 is refused, not replaced by ~/.codex.
  ::setenv("CODEX_HOME", (home.string() + "\xff").c_str(), 1);
  EXPECT_EQ(codex_home().error(), error_of(Code::codex_home_not_utf8));

  // Unicode white space is trimmed like ASCII white space.
  ::setenv("CODEX_HOME", ("\u3000" + home.string() + "\u00A0\n").c_str(), 1);
  EXPECT_EQ(codex_home().value(), home);
  ::setenv("CODEX_HOME", "\u3000\u2003", 1);
  EXPECT_EQ(codex_home().error(), error_of(Code::codex_home_blank));
}

TEST_F(Files, EnsureCodexHomeCreatesEveryMissingAncestor) {
  std::filesystem::path deep = home / "a" / "b";
  ASSERT_TRUE(ensure_codex_home(deep));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  // A folder that already exists is a success, so the call can be repeated.
  EXPECT_TRUE(ensure_codex_home(deep));

  put(root / "file", "x");
  // A regular file stands where a parent folder is needed. The error names the whole path asked
  // for, not the file in the way.
  EXPECT_EQ(ensure_codex_home(root / "file" / "home").error(),
            error_of(Code::create_folder_failed, root / "file" / "home",
                     "Not a directory (os error 20)"));
}

}  // namespace
}  // namespace ostrel::codex_config
