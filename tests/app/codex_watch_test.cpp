// The watch on the Codex home: a fake platform reports the folder's changes, the looks and
// repairs run on a real serial executor against a temporary Codex home with the real
// configuration commands.
#include "app/codex_watch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "app/config_commands.h"
#include "codex_config/operation_lock.h"
#include "codex_config/operations.h"
#include "fake_platform.h"
#include "shell/messages.h"
#include "store/pages_store.h"
#include "support/temp_dir.h"
#include "support/temp_home.h"
#include "surface/names.h"

namespace ostrel::app {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kRepaired = "notify Codex 配置已恢复 | Codex 重写了配置，已恢复 Ostrel 接入";
const std::string kChanged = "emit * codex-config-changed null";
// What the desktop app wrote at start-up: our provider and its selection gone, the user's
// MCP server kept.
const std::string kRewrite =
    "model = \"gpt-5\"\r\n\r\n[mcp_servers.docs]\r\ncommand = \"docs-mcp\"\r\n";

class CodexWatchTest : public testing::TempHome {
 protected:
  void SetUp() override {
    testing::TempHome::SetUp();
    add_config_commands(commands);
    ASSERT_TRUE(codex_config::apply_codex_config("sk-1", "https://relay.example", {}));
    (*stores.store_for_change(surface::kPagesStoreFile))->set(surface::kApiKeyStoreKey, "sk-1");
    auto started = CodexWatch::start(platform, stores, executor, commands, kept,
                                     {.home = home, .settle = 300ms});
    ASSERT_TRUE(started) << shell::message(started.error());
    watch = std::move(*started);
  }
  void TearDown() override {
    executor.stop();
    testing::TempHome::TearDown();
  }

  std::size_t count(const std::string& line) const {
    return static_cast<std::size_t>(std::ranges::count(platform.log, line));
  }

  // A change reported, its look made and reported on the main loop.
  void look_after_change() {
    const std::size_t looks = count(kChanged);
    platform.files_changed();
    platform.fire_timers();
    ASSERT_TRUE(platform.pump_until([&] { return count(kChanged) > looks; }));
  }

  std::string config() { return bytes_of(home / "config.toml").value_or(""); }

  shell::testing::FakePlatform platform;
  ostrel::testing::TempDir data;
  store::StoreRegistry stores{data.path(), [](std::chrono::milliseconds, std::function<void()>) {}};
  shell::KeptViewState kept;
  commands::CommandSet commands;
  shell::SerialExecutor executor;
  std::unique_ptr<CodexWatch> watch;
};

TEST_F(CodexWatchTest, ABurstOfChangesToItsTwoFilesGivesOneLook) {
  EXPECT_EQ(platform.watched, std::vector<std::string>{home.string() + ": config.toml auth.json"});
  for (int i = 0; i < 3; ++i)
    platform.files_changed();
  ASSERT_EQ(platform.timers.size(), 1u);
  EXPECT_EQ(platform.timers[0].delay, 300ms);
}

TEST_F(CodexWatchTest, RepairsCodexsRewriteOnceKeepingTheUsersPart) {
  look_after_change();  // our own apply: nothing to do
  EXPECT_EQ(count(kRepaired), 0u);

  put(home / "config.toml", kRewrite);
  look_after_change();
  EXPECT_THAT(config(), HasSubstr("model_provider = \"ostrel\""));
  EXPECT_THAT(config(), HasSubstr("[mcp_servers.docs]\r\ncommand = \"docs-mcp\"\r\n"));
  EXPECT_EQ(count(kRepaired), 1u);

  // Codex writes it again at once: no second write, one warning.
  put(home / "config.toml", kRewrite);
  look_after_change();
  look_after_change();
  EXPECT_EQ(config(), kRewrite);
  EXPECT_EQ(count(kRepaired), 1u);
  EXPECT_EQ(std::ranges::count_if(
                platform.log,
                [](const std::string& l) { return l.starts_with("notify Codex 一再重写配置"); }),
            1);
}

TEST_F(CodexWatchTest, RespectsAnotherProviderAndWritesNothingWithTheSwitchOff) {
  const std::string other = "model_provider = \"openai\"\n";
  put(home / "config.toml", other);
  look_after_change();
  EXPECT_EQ(config(), other);

  ASSERT_TRUE(store::set_repair_switch(stores, false));
  put(home / "config.toml", kRewrite);
  look_after_change();
  EXPECT_EQ(config(), kRewrite);
  EXPECT_THAT(platform.log, Not(::testing::Contains(kRepaired)));
  EXPECT_THAT(platform.log, ::testing::Contains(HasSubstr("notify Codex 重写了配置 | ")));
}

TEST_F(CodexWatchTest, LooksAgainOnceAnotherProcesssOperationIsDone) {
  put(home / "config.toml", kRewrite);
  {
    // Another process's operation holds the home.
    auto held = codex_config::OperationLock::acquire(home);
    ASSERT_TRUE(held);
    platform.files_changed();
    platform.fire_timers();
    ASSERT_TRUE(platform.pump_until([&] { return !platform.timers.empty(); }));
    EXPECT_EQ(config(), kRewrite);
  }
  platform.fire_timers();
  ASSERT_TRUE(platform.pump_until([&] { return count(kRepaired) == 1; }));
  EXPECT_THAT(config(), HasSubstr("model_provider = \"ostrel\""));
}

}  // namespace
}  // namespace ostrel::app
