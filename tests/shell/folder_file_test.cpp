/*
 * Builds a small folder tree for each test and asks read_file_inside for paths in it. `page` is
 * the folder being served and `secret.txt` lies beside it, as the target for paths that lead out.
 * What decides is where a path ends up after links and dots, not how it is spelled.
 */
#include "shell/folder_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace ostrel::shell {
namespace {

namespace fs = std::filesystem;

class FolderFile : public ::testing::Test {
 protected:
  FolderFile()
      : root(fs::temp_directory_path() /
             ("ostrel-folder-" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))) {
    // Clears what an aborted run may have left; the test's name in the path keeps tests apart.
    fs::remove_all(root);
    fs::create_directories(root / "page" / "assets");
    std::ofstream(root / "page" / "index.html") << "<p>page</p>";
    std::ofstream(root / "page" / "assets" / "app.js") << "app";
    std::ofstream(root / "secret.txt") << "secret";
  }
  ~FolderFile() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(FolderFile, ServesRegularFilesInsideIncludingThroughLinksThatStayInside) {
  fs::create_symlink(root / "page" / "index.html", root / "page" / "alias.html");
  // A relative link target is resolved from the folder that holds the link, so this points to
  // page/assets.
  fs::create_symlink("assets", root / "page" / "linked");
  for (const char* path : {"index.html", "/index.html", "assets/app.js", "assets/../index.html",
                           "alias.html", "linked/app.js"}) {
    auto bytes = read_file_inside(root / "page", path);
    ASSERT_TRUE(bytes) << path << ": " << bytes.error().detail;
  }
  EXPECT_EQ(read_file_inside(root / "page", "linked/app.js").value(), "app");
}

TEST_F(FolderFile, RefusesWhatLeadsOutsideOrIsNoRegularFile) {
  fs::create_symlink(root / "secret.txt", root / "page" / "out.txt");
  // With this link, up/secret.txt leaves the folder without any ".." in the path.
  fs::create_symlink(root, root / "page" / "up");
  fs::create_symlink("/etc", root / "page" / "etc");
  // Opening a pipe for reading normally blocks until a writer comes, so a plain blocking open
  // would hang here.
  ASSERT_EQ(::mkfifo((root / "page" / "pipe").c_str(), 0600), 0);
  // The empty path, "." and "assets" name folders, which are refused even though they lie inside.
  for (const char* path : {"out.txt", "up/secret.txt", "../secret.txt", "assets/../../secret.txt",
                           "etc/hostname", "assets", "", ".", "pipe", "missing.html"}) {
    EXPECT_FALSE(read_file_inside(root / "page", path)) << path;
  }
  EXPECT_EQ(read_file_inside(root / "page", "out.txt").error(),
            (Error{Code::page_file_outside, "out.txt", {}}));
  EXPECT_EQ(read_file_inside(root / "page", "pipe").error(),
            (Error{Code::page_file_not_regular, "pipe", {}}));
  EXPECT_EQ(read_file_inside(root / "page", "missing.html").error().code,
            Code::page_file_unreadable);
}

}  // namespace
}  // namespace ostrel::shell
