/*
 * Checks write_atomic on real files: which file a write through links replaces, what mode it ends
 * with, and what a failure returns and leaves on disk. The fixture gives every test a fresh folder
 * and removes it afterwards.
 */
#include "fs/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace ostrel::fs {
namespace {

namespace stdfs = std::filesystem;

class AtomicWrite : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so pattern holds the real folder name
    // after the call.
    std::string pattern = (stdfs::temp_directory_path() / "ostrel-fs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { stdfs::remove_all(dir); }

  static std::string read(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static mode_t mode_of(const stdfs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // The mask drops the file type bits and keeps the permissions together with the setuid, setgid
    // and sticky bits.
    return info.st_mode & 07777;
  }
  // Counts every entry in the folder, so a leftover temporary file would raise the number.
  static size_t entries(const stdfs::path& folder) {
    return static_cast<size_t>(std::distance(stdfs::directory_iterator(folder), {}));
  }

  stdfs::path dir;
};

// The chain runs second, first, real/file, with each relative target resolved from the folder of
// its link. A plain write keeps the mode 0640, while owner_only narrows it to 0600.
TEST_F(AtomicWrite, ReplacesTheEndOfARelativeLinkChainAndKeepsTheLinks) {
  stdfs::create_directories(dir / "real");
  std::ofstream(dir / "real" / "file") << "old";
  ::chmod((dir / "real" / "file").c_str(), 0640);
  stdfs::create_symlink("real/file", dir / "first");
  stdfs::create_symlink("first", dir / "second");

  ASSERT_TRUE(write_atomic(dir / "second", "new"));
  EXPECT_EQ(read(dir / "real" / "file"), "new");
  EXPECT_EQ(mode_of(dir / "real" / "file"), 0640u);
  EXPECT_TRUE(stdfs::is_symlink(dir / "first"));
  EXPECT_TRUE(stdfs::is_symlink(dir / "second"));

  ASSERT_TRUE(write_atomic(dir / "second", "secret", FileAccess::owner_only));
  EXPECT_EQ(mode_of(dir / "real" / "file"), 0600u);
  EXPECT_EQ(entries(dir / "real"), 1u);
}

TEST_F(AtomicWrite, FailuresReportTheErrnoAndLeaveNothingBehind) {
  stdfs::create_symlink("b", dir / "a");
  stdfs::create_symlink("a", dir / "b");
  // a and b point at each other, so following them has no end.
  EXPECT_EQ(write_atomic(dir / "a", "x").error(), ELOOP);
  // The missing parent folder is reported and not created.
  EXPECT_EQ(write_atomic(dir / "missing" / "file", "x").error(), ENOENT);
  EXPECT_EQ(entries(dir), 2u);
}

}  // namespace
}  // namespace ostrel::fs
