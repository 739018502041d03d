/*
 * Checks start at login against real files under a temporary folder. For desktop entries, enable
 * writes the file, enabled reads it back and disable deletes it, while entry_text builds the
 * content; the launch agent functions do the same for a plist. The path functions read
 * XDG_CONFIG_HOME and HOME from the environment, so SetUp has to set both before a test asks for a
 * path. The last test ties each error code to its wire name and its text.
 */
#include "autostart/autostart.h"
#include "autostart/launch_agent.h"
#include "autostart/messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ostrel::autostart {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The line of `text` that starts with `key=`, without it.
std::string value_of(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Matching from the start of the line keeps "Exec" from finding the TryExec line. For
    // "Exec=/usr/bin/ostrel" the first 4 + 1 characters are cut, leaving the path.
    if (line.starts_with(key + "="))
      return line.substr(key.size() + 1);
  }
  // Differs from the empty string that a key with no value gives.
  return "<missing>";
}

// A temporary XDG_CONFIG_HOME (each test runs in its own process under ctest).
class Autostart : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ostrel-autostart-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // The config and home folders below root are named but not made, so enable has to create the
    // missing folders itself.
    root = pattern;
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("HOME", (root / "home").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(Autostart, TheEntryLivesInTheConfigFolderOrUnderHome) {
  EXPECT_EQ(*entry_path(), root / "config" / "autostart" / "com.ostrel.desktop.desktop");
  // An empty or relative XDG_CONFIG_HOME counts as unset, and the path falls back to .config under
  // HOME.
  for (const char* ignored : {"", "relative/config"}) {
    ::setenv("XDG_CONFIG_HOME", ignored, 1);
    EXPECT_EQ(*entry_path(), root / "home" / ".config" / "autostart" / "com.ostrel.desktop.desktop")
        << ignored;
  }
}

TEST_F(Autostart, OnWritesAnEntryForTheProgramAndOffRemovesIt) {
  const fs::path entry = *entry_path();
  EXPECT_EQ(enabled(entry), false);
  ASSERT_TRUE(enable(entry, "/usr/bin/ostrel"));
  const std::string text = read_file(entry);
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\n")) << text;
  EXPECT_EQ(value_of(text, "Exec"), "/usr/bin/ostrel");
  EXPECT_EQ(value_of(text, "TryExec"), "/usr/bin/ostrel");
  EXPECT_EQ(enabled(entry), true);

  // Turning it on again follows the program to where it runs now.
  ASSERT_TRUE(enable(entry, "/opt/ostrel/bin/ostrel"));
  EXPECT_EQ(value_of(read_file(entry), "Exec"), "/opt/ostrel/bin/ostrel");

  // Removing an entry that is already gone also succeeds, so a caller need not look first.
  ASSERT_TRUE(disable(entry));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(enabled(entry), false);
  EXPECT_TRUE(disable(entry)) << "off twice is still off";
}

TEST_F(Autostart, ExecQuotesAndEscapesThePathAsDesktopEntriesRequire) {
  struct Case {
    const char* program;
    const char* exec;
  } cases[] = {
      {"/home/a/.local/bin/ostrel", "/home/a/.local/bin/ostrel"},
      {"/home/a b/ostrel", R"("/home/a b/ostrel")"},
      {"/opt/100%/ostrel", "/opt/100%%/ostrel"},
      {"/opt/$x`y/ostrel", R"("/opt/\\$x\\`y/ostrel")"},
      {R"(/opt/back\slash "q"/ostrel)", R"("/opt/back\\\\slash \\"q\\"/ostrel")"},
  };
  for (const auto& c : cases) {
    auto text = entry_text(c.program);
    ASSERT_TRUE(text) << c.program;
    EXPECT_EQ(value_of(*text, "Exec"), c.exec) << c.program;
  }
  // A relative path does not name one fixed program, and a newline would end the Exec line early.
  for (const char* refused : {"ostrel", "/opt/new\nline/ostrel"})
    EXPECT_FALSE(entry_text(refused)) << refused;
}

TEST_F(Autostart, AnEntrySwitchedOffByTheDesktopIsOff) {
  const fs::path entry = *entry_path();
  for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
    ASSERT_TRUE(enable(entry, "/usr/bin/ostrel"));
    // The appended line falls in the [Desktop Entry] group, the one still open at the end of the
    // file. The stream closes with the statement, so enabled reads the finished file.
    std::ofstream(entry, std::ios::app) << line << "\n";
    EXPECT_EQ(enabled(entry), false) << line;
  }
  // A key of another group says nothing about the entry.
  ASSERT_TRUE(enable(entry, "/usr/bin/ostrel"));
  std::ofstream(entry, std::ios::app) << "[Desktop Action x]\nHidden=true\n";
  // This also shows that enable rewrites the file: the switch-off line left by the loop would
  // otherwise still count.
  EXPECT_EQ(enabled(entry), true);
}

TEST_F(Autostart, AFolderThatCannotBeMadeIsReported) {
  // A file where the config folder should be: not even root can create below it.
  std::ofstream(root / "config") << "";
  auto result = enable(*entry_path(), "/usr/bin/ostrel");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, Code::create_directory_failed);
  // The subject is the folder that could not be made, although what stands in the way is its
  // parent.
  EXPECT_EQ(result.error().subject, (root / "config" / "autostart").string());
  EXPECT_FALSE(result.error().detail.empty());
}

// macOS before 13: the agent opens the app by its identifier, wherever it was moved to.
TEST_F(Autostart, TheLaunchAgentOpensTheAppByItsIdentifier) {
  // The agent's path comes from HOME; XDG_CONFIG_HOME is set as well and plays no part.
  const fs::path agent = *launch_agent_path();
  EXPECT_EQ(agent, root / "home" / "Library" / "LaunchAgents" / "com.ostrel.desktop.plist");
  EXPECT_EQ(launch_agent_enabled(agent), false);
  ASSERT_TRUE(enable_launch_agent(agent));
  EXPECT_EQ(launch_agent_enabled(agent), true);
  const std::string text = read_file(agent);
  // One search string covers all three arguments, so their order is checked too: -b must come
  // directly before the identifier it applies to.
  EXPECT_NE(text.find("<string>/usr/bin/open</string>\n    <string>-b</string>\n"
                      "    <string>com.ostrel.desktop</string>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<key>RunAtLoad</key>\n  <true/>"), std::string::npos) << text;
  ASSERT_TRUE(disable_launch_agent(agent));
  EXPECT_EQ(launch_agent_enabled(agent), false);
  EXPECT_TRUE(disable_launch_agent(agent));
}

// The catalogue: the one place start at login's failure texts are held.
TEST(AutostartMessages, Texts) {
  struct Row {
    Error error;
    const char* code;
    const char* text;
  };
  // The detail follows ": " when there is one, and the colon goes with it when there is none, as
  // the two read_failed rows show.
  const Row rows[] = {
      {{Code::no_home, "", ""}, "autostart.no_home", "找不到用户主目录，无法设置开机启动"},
      {{Code::unsuitable_program, "bin/ostrel", ""},
       "autostart.unsuitable_program",
       "无法为该程序设置开机启动: bin/ostrel"},
      {{Code::read_failed, "/a/x.desktop", ""}, "autostart.read_failed", "无法读取 /a/x.desktop"},
      {{Code::read_failed, "/a/x.plist", "Permission denied"},
       "autostart.read_failed",
       "无法读取 /a/x.plist: Permission denied"},
      {{Code::create_directory_failed, "/a", "Not a directory"},
       "autostart.create_directory_failed",
       "无法创建目录 /a: Not a directory"},
      {{Code::write_failed, "/a/x.desktop", "No space left on device"},
       "autostart.write_failed",
       "无法写入 /a/x.desktop: No space left on device"},
      {{Code::remove_failed, "/a/x.desktop", "Permission denied"},
       "autostart.remove_failed",
       "无法删除 /a/x.desktop: Permission denied"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(wire_name(row.error.code), row.code);
    EXPECT_EQ(message(row.error), row.text);
  }
}

}  // namespace
}  // namespace ostrel::autostart
