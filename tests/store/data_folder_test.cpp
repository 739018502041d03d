/*
 * Checks how the app's data folder is derived from the environment under the XDG rule and the
 * macOS rule. app_data_dir_for takes the variables as arguments, so one table covers both systems
 * on any machine without touching the real environment.
 */
#include "store/data_folder.h"

#include <gtest/gtest.h>

namespace ostrel::store {
namespace {

TEST(AppDataDir, EachSystemsRule) {
  struct Case {
    const char* name;
    DataDirRule rule;
    // nullopt stands for a variable that is not set, which is a different input from one set to
    // empty text.
    std::optional<std::string_view> xdg;
    std::optional<std::string_view> home;
    std::expected<std::filesystem::path, Error> expected;
  };
  // Each rule reports a missing home with a code of its own.
  const Error no_home_xdg{Code::home_unset, {}, {}};
  const Error no_home_mac{Code::home_not_found, {}, {}};
  // XDG_DATA_HOME counts only when it is absolute: "/data" is used, while "data" and an empty
  // value fall through to the home folder. An empty home fails like a missing one. The macOS rows
  // give "/data" too, and it neither changes the path nor makes up for a missing home.
  const Case cases[] = {
      {"xdg: XDG_DATA_HOME first", DataDirRule::xdg, "/data", "/home/u",
       "/data/com.ostrel.desktop"},
      {"xdg: a relative XDG_DATA_HOME is ignored", DataDirRule::xdg, "data", "/home/u",
       "/home/u/.local/share/com.ostrel.desktop"},
      {"xdg: without XDG_DATA_HOME", DataDirRule::xdg, std::nullopt, "/home/u",
       "/home/u/.local/share/com.ostrel.desktop"},
      {"xdg: no home", DataDirRule::xdg, std::nullopt, std::nullopt, std::unexpected(no_home_xdg)},
      {"xdg: an empty home", DataDirRule::xdg, "", "", std::unexpected(no_home_xdg)},
      {"macos: Application Support", DataDirRule::macos, std::nullopt, "/Users/u",
       "/Users/u/Library/Application Support/com.ostrel.desktop"},
      {"macos: XDG_DATA_HOME is not the Mac's", DataDirRule::macos, "/data", "/Users/u",
       "/Users/u/Library/Application Support/com.ostrel.desktop"},
      {"macos: no home", DataDirRule::macos, "/data", std::nullopt, std::unexpected(no_home_mac)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app_data_dir_for(c.rule, c.xdg, c.home), c.expected) << c.name;
}

}  // namespace
}  // namespace ostrel::store
