#include "fs/user_home.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace ostrel::fs {
namespace {

// Each test runs in a process of its own under ctest: HOME may be changed freely.
TEST(UserHome, IsHomeElseTheAccountDatabaseEntry) {
  ::setenv("HOME", "/somewhere/else", 1);
  EXPECT_EQ(user_home(), "/somewhere/else");
  for (bool set_empty : {true, false}) {
    if (set_empty)
      ::setenv("HOME", "", 1);
    else
      ::unsetenv("HOME");
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(user_home(), std::string(entry->pw_dir));
  }
}

}  // namespace
}  // namespace ostrel::fs
