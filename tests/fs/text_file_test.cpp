/*
 * Checks the reading, writing, checked replacing and removal of whole text files inside a
 * temporary home. Errors are compared in full, with code, path and system text, because callers
 * show them to the user. After writes the tests also look at modes, links and folder contents, so
 * a stray temporary file or a replaced link is noticed.
 */
#include "fs/text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_home.h"

namespace ostrel::fs {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Error
// and outside the anonymous one.
void PrintTo(const Error& error, std::ostream* out) {
  *out << wire_name(error.code) << " " << error.subject << ": " << error.detail;
}

namespace {

using TextFile = ostrel::testing::TempHome;

// The result has two layers: an Error when the file cannot be read, and inside a success an empty
// optional when there is no file. An existing file with no bytes gives an empty string instead.
TEST_F(TextFile, ReadTextTellsAbsentEmptyAndUnreadableApart) {
  EXPECT_EQ(read_text(home / "missing").value(), std::nullopt);
  put(home / "empty", "");
  EXPECT_EQ(read_text(home / "empty").value(), std::optional<std::string>(""));
  put(home / "text", "名字 = \"值\"\n");
  EXPECT_EQ(read_text(home / "text").value(), std::optional<std::string>("名字 = \"值\"\n"));

  std::filesystem::create_directories(home / "dir");
  EXPECT_EQ(read_text(home / "dir").error(),
            (Error{Code::read_failed, (home / "dir").string(), "Is a directory (os error 21)"}));
  // The byte E9 announces a longer UTF-8 sequence that does not follow, so the text is refused,
  // with no system error as detail.
  put(home / "latin1", "caf\xe9");
  EXPECT_EQ(read_text(home / "latin1").error(),
            (Error{Code::not_utf8, (home / "latin1").string(), ""}));
  // The bytes themselves are for a decoder that judges them.
  EXPECT_EQ(read_bytes(home / "latin1").value(), std::optional<std::string>("caf\xe9"));
}

TEST_F(TextFile, WriteTextCreatesFoldersAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(write_text(home / "sub" / "dir" / "a.txt", "one"));
  EXPECT_EQ(bytes_of(home / "sub" / "dir" / "a.txt"), "one");
  // The second write goes over an existing file, so the single name checked below covers both
  // creating and replacing.
  ASSERT_TRUE(write_text(home / "sub" / "dir" / "a.txt", "two"));
  EXPECT_EQ(bytes_of(home / "sub" / "dir" / "a.txt"), "two");
  EXPECT_EQ(names_in(home / "sub" / "dir"), std::vector<std::string>{"a.txt"});
}

TEST_F(TextFile, KeyFilesEndOwnerOnlyAndOtherFilesKeepTheirMode) {
  // Fixes the umask so that a new plain file comes out as 0666 without 022, which is 0644,
  // whatever the environment of the test run.
  mode_t old_mask = ::umask(022);
  put(home / "auth.json", "{}");
  std::filesystem::permissions(home / "auth.json", std::filesystem::perms(0644));
  // owner_only also narrows a file that already exists with a wider mode, not just a new one.
  ASSERT_TRUE(write_text(home / "auth.json", "{\"k\": 1}", FileAccess::owner_only));
  EXPECT_EQ(mode_of(home / "auth.json"), 0600u);
  ASSERT_TRUE(write_text(home / "new-key", "k", FileAccess::owner_only));
  EXPECT_EQ(mode_of(home / "new-key"), 0600u);

  ASSERT_TRUE(write_text(home / "plain", "x"));
  EXPECT_EQ(mode_of(home / "plain"), 0644u);
  // 0640 differs from what a new file would get, so finding it again after the write proves that
  // the old mode was carried over.
  std::filesystem::permissions(home / "plain", std::filesystem::perms(0640));
  ASSERT_TRUE(write_text(home / "plain", "y"));
  EXPECT_EQ(mode_of(home / "plain"), 0640u);
  ::umask(old_mask);
}

TEST_F(TextFile, WritingThroughASymbolicLinkReplacesTheFileItPointsAt) {
  put(root / "real" / "config.toml", "old");
  std::filesystem::create_directories(home);
  // The relative target is resolved from home, where the link sits, and leads to the real folder
  // next to it under root.
  std::filesystem::create_symlink("../real/config.toml", home / "config.toml");
  ASSERT_TRUE(write_text(home / "config.toml", "new", FileAccess::owner_only));
  EXPECT_TRUE(std::filesystem::is_symlink(home / "config.toml"));
  EXPECT_EQ(bytes_of(root / "real" / "config.toml"), "new");
  EXPECT_EQ(names_in(root / "real"), std::vector<std::string>{"config.toml"});
}

TEST_F(TextFile, WriteFailuresNameThePath) {
  put(root / "blocker", "x");
  // The failing step is creating the parent folder, so the error names blocker and not the file
  // that was to be written.
  EXPECT_EQ(write_text(root / "blocker" / "a.txt", "x").error(),
            (Error{Code::create_directory_failed, (root / "blocker").string(),
                   "Not a directory (os error 20)"}));
  std::filesystem::create_directories(home / "config.toml");
  EXPECT_EQ(
      write_text(home / "config.toml", "x").error(),
      (Error{Code::write_failed, (home / "config.toml").string(), "Is a directory (os error 21)"}));
  // The failed write over a directory must also clear away its temporary file.
  EXPECT_EQ(names_in(home), std::vector<std::string>{"config.toml"});
}

// A checked replacement writes only over the file it read; a removal the same.
TEST_F(TextFile, ReplaceTextRefusesAFileChangedSinceItWasRead) {
  put(home / "a", "one");
  auto read = read_file(home / "a").value();
  // A successful replacement gives the file a new identity, so the one read before is out of date
  // from here on.
  ASSERT_TRUE(replace_text(home / "a", "two", read.identity, FileAccess::keep));
  EXPECT_EQ(bytes_of(home / "a"), "two");
  EXPECT_EQ(replace_text(home / "a", "three", read.identity, FileAccess::keep).error().code,
            Code::changed_since_read);
  // No text means removal, which is held to the same identity check as a write.
  EXPECT_EQ(replace_text(home / "a", std::nullopt, read.identity, FileAccess::keep).error().code,
            Code::changed_since_read);
  EXPECT_EQ(bytes_of(home / "a"), "two");
  // Reading again gives the current identity, and with it the removal is accepted.
  read = read_file(home / "a").value();
  ASSERT_TRUE(replace_text(home / "a", std::nullopt, read.identity, FileAccess::keep));
  EXPECT_FALSE(std::filesystem::exists(home / "a"));
}

// A file that is already gone counts as success, since the wanted state is reached. Other
// failures, such as a directory at that path, are still reported.
TEST_F(TextFile, RemoveIfPresentIsQuietOnlyAboutAMissingFile) {
  EXPECT_TRUE(remove_if_present(home / "missing"));
  put(home / "a", "x");
  EXPECT_TRUE(remove_if_present(home / "a"));
  EXPECT_FALSE(std::filesystem::exists(home / "a"));
  std::filesystem::create_directories(home / "dir");
  EXPECT_EQ(remove_if_present(home / "dir").error(),
            (Error{Code::remove_failed, (home / "dir").string(), "Is a directory (os error 21)"}));
}

}  // namespace
}  // namespace ostrel::fs
