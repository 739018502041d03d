#include <sys/stat.h>
#include <unistd.h>

#include "codex_config/home.h"
#include "codex_config/text_file.h"
#include "support/temp_home.h"

namespace ostrel::codex_config {
namespace {

using Files = ostrel::testing::TempHome;

TEST_F(Files, CodexHomeComesFromTheTrimmedVariableOrTheUserHome) {
  ::setenv("CODEX_HOME", ("  \n" + home.string() + " \t").c_str(), 1);
  EXPECT_EQ(codex_home().value(), home);  // need not exist yet

  ::setenv("CODEX_HOME", " \n\t ", 1);
  EXPECT_EQ(codex_home().error(), "CODEX_HOME 为空");

  put(root / "file", "x");
  ::setenv("CODEX_HOME", (" " + (root / "file").string()).c_str(), 1);
  EXPECT_EQ(codex_home().error(), "CODEX_HOME 不是目录: " + (root / "file").string());

  ::unsetenv("CODEX_HOME");
  ::setenv("HOME", (root / "user").c_str(), 1);
  EXPECT_EQ(codex_home().value(), root / "user" / ".codex");

  // A value that is not valid UTF-8 is refused, not replaced by ~/.codex.
  ::setenv("CODEX_HOME", (home.string() + "\xff").c_str(), 1);
  EXPECT_EQ(codex_home().error(), "CODEX_HOME 不是有效的 UTF-8 路径");

  // Unicode white space is trimmed like ASCII white space.
  ::setenv("CODEX_HOME", ("\u3000" + home.string() + "\u00A0\n").c_str(), 1);
  EXPECT_EQ(codex_home().value(), home);
  ::setenv("CODEX_HOME", "\u3000\u2003", 1);
  EXPECT_EQ(codex_home().error(), "CODEX_HOME 为空");
}

TEST_F(Files, EnsureCodexHomeCreatesEveryMissingAncestor) {
  std::filesystem::path deep = home / "a" / "b";
  ASSERT_TRUE(ensure_codex_home(deep));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  EXPECT_TRUE(ensure_codex_home(deep));

  put(root / "file", "x");
  EXPECT_EQ(ensure_codex_home(root / "file" / "home").error(),
            "创建 " + (root / "file" / "home").string() + " 失败: Not a directory (os error 20)");
}

TEST_F(Files, ReadTextTellsAbsentEmptyAndUnreadableApart) {
  EXPECT_EQ(read_text(home / "missing").value(), std::nullopt);
  put(home / "empty", "");
  EXPECT_EQ(read_text(home / "empty").value(), std::optional<std::string>(""));
  put(home / "text", "名字 = \"值\"\n");
  EXPECT_EQ(read_text(home / "text").value(), std::optional<std::string>("名字 = \"值\"\n"));

  std::filesystem::create_directories(home / "dir");
  EXPECT_EQ(read_text(home / "dir").error(),
            "读取 " + (home / "dir").string() + " 失败: Is a directory (os error 21)");
  put(home / "latin1", "caf\xe9");
  EXPECT_EQ(read_text(home / "latin1").error(),
            "读取 " + (home / "latin1").string() + " 失败: stream did not contain valid UTF-8");
}

TEST_F(Files, WriteTextCreatesFoldersAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(write_text(home / "sub" / "dir" / "a.txt", "one"));
  EXPECT_EQ(bytes_of(home / "sub" / "dir" / "a.txt"), "one");
  ASSERT_TRUE(write_text(home / "sub" / "dir" / "a.txt", "two"));
  EXPECT_EQ(bytes_of(home / "sub" / "dir" / "a.txt"), "two");
  EXPECT_EQ(names_in(home / "sub" / "dir"), std::vector<std::string>{"a.txt"});
}

TEST_F(Files, KeyFilesEndOwnerOnlyAndOtherFilesKeepTheirMode) {
  mode_t old_mask = ::umask(022);
  put(home / "auth.json", "{}");
  std::filesystem::permissions(home / "auth.json", std::filesystem::perms(0644));
  ASSERT_TRUE(write_text(home / "auth.json", "{\"k\": 1}", FileAccess::owner_only));
  EXPECT_EQ(mode_of(home / "auth.json"), 0600u);
  ASSERT_TRUE(write_text(home / "new-key", "k", FileAccess::owner_only));
  EXPECT_EQ(mode_of(home / "new-key"), 0600u);

  ASSERT_TRUE(write_text(home / "plain", "x"));
  EXPECT_EQ(mode_of(home / "plain"), 0644u);
  std::filesystem::permissions(home / "plain", std::filesystem::perms(0640));
  ASSERT_TRUE(write_text(home / "plain", "y"));
  EXPECT_EQ(mode_of(home / "plain"), 0640u);
  ::umask(old_mask);
}

TEST_F(Files, WritingThroughASymbolicLinkReplacesTheFileItPointsAt) {
  put(root / "real" / "config.toml", "old");
  std::filesystem::create_directories(home);
  std::filesystem::create_symlink("../real/config.toml", home / "config.toml");
  ASSERT_TRUE(write_text(home / "config.toml", "new", FileAccess::owner_only));
  EXPECT_TRUE(std::filesystem::is_symlink(home / "config.toml"));
  EXPECT_EQ(bytes_of(root / "real" / "config.toml"), "new");
  EXPECT_EQ(names_in(root / "real"), std::vector<std::string>{"config.toml"});
}

TEST_F(Files, WriteFailuresNameThePath) {
  put(root / "blocker", "x");
  EXPECT_EQ(write_text(root / "blocker" / "a.txt", "x").error(),
            "创建目录 " + (root / "blocker").string() + " 失败: Not a directory (os error 20)");
  std::filesystem::create_directories(home / "config.toml");
  EXPECT_EQ(write_text(home / "config.toml", "x").error(),
            "写入 " + (home / "config.toml").string() + " 失败: Is a directory (os error 21)");
  EXPECT_EQ(names_in(home), std::vector<std::string>{"config.toml"});
}

}  // namespace
}  // namespace ostrel::codex_config
