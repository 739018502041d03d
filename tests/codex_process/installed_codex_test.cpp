/*
 * Version text from codex is parsed into comparable numbers, and installed copies are listed with
 * their source, path and version. The listing runs each copy it finds with --version, so the fake
 * world has to script those answers.
 */
#include "codex_process/installed_codex.h"

#include <gtest/gtest.h>

#include "codex_process/fake_world.h"

namespace ostrel::codex_process {
namespace {

using testing::answer_ok;
using testing::FakeWorld;

TEST(CodexVersionText, TheFirstReleaseNumberInWhatCodexSays) {
  const std::vector<std::pair<std::string, std::optional<CodexVersion>>> cases{
      {"codex-cli 0.177.3\n", CodexVersion{0, 177, 3}},
      {"codex-cli 0.178.0-alpha.2", CodexVersion{0, 178, 0}},
      {"1.2.3", CodexVersion{1, 2, 3}},
      {"codex 10.0.1.2", CodexVersion{10, 0, 1}},
      {"codex-cli 0.177", std::nullopt},
      {"codex-cli v", std::nullopt},
      {"", std::nullopt},
      {"codex-cli 0.99999999999.1", std::nullopt},
  };
  for (const auto& [text, version] : cases)
    EXPECT_EQ(parse_codex_version(text), version) << text;
  // Parts compare as numbers; as text, 100 would sort before 99.
  EXPECT_LT((CodexVersion{0, 99, 9}), (CodexVersion{0, 100, 0}));
}

TEST(InstalledCodex, TheCommandLineAndTheAppsOwnEachWithItsVersion) {
  FakeWorld world;
  world.home = "/Users/me";
  world.env_vars["CODEX_BIN"] = "/opt/codex";
  world.regular_files.insert("/opt/codex");
  world.answer("/opt/codex --version", answer_ok("codex-cli 0.177.3\n"));
  const std::string app = "/Applications/Codex.app";
  world.existing.insert(app);
  world.regular_files.insert(app + "/Contents/Info.plist");
  // The bundle is recognised by the identifier in its Info.plist, so this answer is needed for the
  // app entry to appear.
  world.answer(
      "/usr/libexec/PlistBuddy -c Print :CFBundleIdentifier " + app + "/Contents/Info.plist",
      answer_ok("com.openai.codex\n"));
  const std::string bundled = app + "/" + std::string(app_bundled_cli);
  world.executables.insert(bundled);
  // The app's own command line does not answer: its version is not known.
  EXPECT_EQ(find_installed_codex(world),
            (std::vector<InstalledCodex>{{"cli", "/opt/codex", "0.177.3"}, {"app", bundled, ""}}));
}

}  // namespace
}  // namespace ostrel::codex_process
