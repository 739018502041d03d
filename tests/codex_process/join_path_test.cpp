/*
 * Joining a folder and a relative path yields exactly one slash, whether or not the folder ends
 * with one.
 */
#include "codex_process/join_path.h"

#include <gtest/gtest.h>

namespace ostrel::codex_process {
namespace {

TEST(PathText, JoinsWithOneSlash) {
  EXPECT_EQ(join_path("/Users/u", "Applications/Codex.app"), "/Users/u/Applications/Codex.app");
  EXPECT_EQ(join_path("/Users/u/", "x"), "/Users/u/x");
}
}  // namespace
}  // namespace ostrel::codex_process
