// The one temporary Codex home of the C++ suites: CODEX_HOME points at it (each test runs in
// its own process under ctest), and small helpers read and write its files as bytes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace ostrel::testing {

// `Base` is the GoogleTest fixture class to build on (a parameterised test's too).
template <typename Base = ::testing::Test>
class TempHomeOf : public Base {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-home-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    home = root / "codex";
    ::setenv("CODEX_HOME", home.c_str(), 1);
    ::unsetenv("OSTREL_API_KEY");
    use_codex(older_codex);
  }

  // The Codex the operations find: a stand-in that gives `version` (no Codex at all
  // when empty). By default one old enough to read every setting we own.
  static constexpr const char* older_codex = "0.1.0";
  void use_codex(const std::string& version) {
    if (version.empty()) {
      ::setenv("CODEX_BIN", (root / "no-codex").c_str(), 1);
      return;
    }
    const std::filesystem::path program = root / ("codex-" + version);
    put(program, "#!/bin/sh\necho \"codex-cli " + version + "\"\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    ::setenv("CODEX_BIN", program.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root, ignored);
  }

  static void put(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::optional<std::string> bytes_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
      return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  static unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }
  // Every name in a folder, to catch temporary files left behind.
  static std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path root;
  std::filesystem::path home;
};

using TempHome = TempHomeOf<>;

}  // namespace ostrel::testing
