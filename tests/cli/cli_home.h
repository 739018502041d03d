// A temporary Codex home for command-line tests, named by CODEX_HOME.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace ostrel::testing {

// The home folder is named but not created, so its absence later proves that nothing was written.
// OSTREL_API_KEY is cleared so that a key from the surrounding environment cannot reach a test.
class CliHome : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-cli-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    home = root / "codex";
    ::setenv("CODEX_HOME", home.c_str(), 1);
    ::unsetenv("OSTREL_API_KEY");
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  // A file that cannot be opened gives nullopt, while an empty one gives an empty string.
  static std::optional<std::string> bytes_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
      return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  std::filesystem::path root;
  std::filesystem::path home;
};

}  // namespace ostrel::testing
