/*
 * Runs apply, install, clear and status against real files in a temporary home and compares the
 * results byte for byte. Apply saves the user's config.toml and auth.json in a state file before
 * pointing both at the ostrel provider; install repeats an apply from that state, and clear uses
 * it to give the user's files back. The first half follows that cycle, also with a lost or older
 * state. The rest covers bad input, homes that cannot be written, two processes at once, and
 * settings that depend on the Codex version found.
 */
#include "codex_config/operations.h"

#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "codex_config/base_url.h"
#include "codex_config/errors.h"
#include "codex_config/file_names.h"
#include "codex_config/image_skill.h"
#include "codex_config/operation_lock.h"
#include "codex_config/state.h"
#include "support/temp_home.h"
#include "toml/document.h"

namespace ostrel::codex_config {
namespace {

// Comments, an inline note, non-ASCII text and a profile with its own model and model_provider: an
// edit that rewrote the file or touched more than the top-level keys would show in the byte
// comparison.
const std::string user_config = R"(# Codex settings — 我的配置
model = "gpt-5-codex"  # favourite
model_provider = "azure"
approval_policy = "on-request"

[model_providers.azure]
name = "Azure"
base_url = "https://example.openai.azure.com/openai"
env_key = "AZURE_KEY"
query_params = { api-version = "2025-04-01-preview" }

[profiles.fast]
model = "gpt-5-mini"
model_provider = "azure"

[mcp_servers.files]
command = "npx"
args = ["-y", "files-server"]
env = { ROOT = "/srv/files" }

[features]
web_search_request = true
)";
// The uneven line break and spacing are not what a JSON writer produces, so getting these bytes
// back proves that the saved text was restored and not a reformatted one.
const std::string user_auth = "{\"tokens\": {\"id_token\": \"t\"},\n \"OPENAI_API_KEY\": null}";

// m-two comes second but has sort order -1, which puts it ahead of m-one, which has none. Its slug
// is therefore the one expected as `model`.
const std::vector<CodexCatalogModelInput> two_models{
    {"m-one", "One", std::nullopt, std::nullopt, std::nullopt},
    {"m-two", std::nullopt, std::nullopt, "multimodal", -1}};

// The paths are worked out from `home` at each call, so they stay right in tests that delete and
// rebuild the folder.
class Operations : public ostrel::testing::TempHome {
 protected:
  std::filesystem::path config() const { return home / config_file; }
  std::filesystem::path auth() const { return home / auth_file; }
  std::filesystem::path state() const { return home / state_file; }
  std::filesystem::path skill() const { return image_skill_dir(home); }
  // Only for a state file that exists and decodes; otherwise reading the value fails the test on
  // the spot.
  BackupRecord saved_state() const { return decode_state(*bytes_of(state())).value(); }

  void put_user_files() {
    put(config(), user_config);
    put(auth(), user_auth);
  }
  // Looks at our own files only. What became of config.toml and auth.json differs between tests,
  // so each checks those itself.
  void expect_nothing_of_ours_left() {
    EXPECT_FALSE(std::filesystem::exists(state()));
    EXPECT_FALSE(std::filesystem::exists(home / catalog_file));
    EXPECT_FALSE(std::filesystem::exists(home / legacy_catalog_file));
    EXPECT_FALSE(std::filesystem::exists(skill()));
  }
};

TEST_F(Operations, ApplyThenClearGivesTheUsersFilesBackByteForByte) {
  put_user_files();
  put(home / legacy_catalog_file, "{}");
  auto applied = apply_codex_config("sk-test", "https://svc.example/", two_models);
  ASSERT_TRUE(applied) << message(applied.error());
  // The address comes back completed: the trailing slash is gone and "/api/codex/v1" is added.
  EXPECT_EQ(*applied, (CodexConfigStatus{true, home.string(), "https://svc.example/api/codex/v1",
                                         true, "ostrel", 2}));

  std::string config_text = *bytes_of(config());
  // The user's heading survives, and `model` keeps its line while its value changes. The note
  // behind the old value goes with it.
  EXPECT_NE(config_text.find("# Codex settings — 我的配置\nmodel = \"m-two\"\n"), std::string::npos)
      << config_text;
  EXPECT_NE(config_text.find("[mcp_servers.files]"), std::string::npos);
  EXPECT_NE(config_text.find("experimental_bearer_token = \"sk-test\""), std::string::npos);
  // Both files now hold the key, so only their owner may read them.
  EXPECT_EQ(mode_of(config()), 0600u);
  // The null key is replaced, "tokens" is kept, and the whole file is written with sorted members
  // and two-space indents.
  EXPECT_EQ(*bytes_of(auth()), R"({
  "OPENAI_API_KEY": "sk-test",
  "auth_mode": "apikey",
  "tokens": {
    "id_token": "t"
  }
}
)");
  EXPECT_EQ(mode_of(auth()), 0600u);
  EXPECT_TRUE(std::filesystem::is_regular_file(skill() / "SKILL.md"));
  EXPECT_FALSE(std::filesystem::exists(home / legacy_catalog_file));

  BackupRecord state = saved_state();
  // The saved text is the file as it was before the apply, notes and spacing included.
  EXPECT_EQ(state.config_backup, user_config);
  EXPECT_EQ(state.auth_backup, user_auth);
  EXPECT_EQ(state.previous_model_provider, "azure");
  EXPECT_EQ(state.models.size(), 2u);
  // The state keeps the models in sorted order, not in the order they were given.
  EXPECT_EQ(state.models[0].slug, "m-two");
  EXPECT_EQ(state.models[0].modality, "multimodal");

  auto cleared = clear_codex_config();
  ASSERT_TRUE(cleared) << message(cleared.error());
  EXPECT_EQ(*cleared, (CodexConfigStatus{false, home.string(), std::nullopt, false, "azure", 0}));
  EXPECT_EQ(bytes_of(config()), user_config);
  EXPECT_EQ(bytes_of(auth()), user_auth);
  expect_nothing_of_ours_left();
  // The skills folder was made for ours alone.
  EXPECT_FALSE(std::filesystem::exists(skill().parent_path()));
}

TEST_F(Operations, ASecondApplyKeepsTheFirstBackups) {
  put_user_files();
  ASSERT_TRUE(apply_codex_config("sk-1", "https://a", two_models));
  auto second = apply_codex_config("sk-2", "https://b/api/codex", {});
  ASSERT_TRUE(second) << message(second.error());
  // An empty list still makes a catalog of one model.
  EXPECT_EQ(second->model_count, 1u);
  BackupRecord state = saved_state();
  // The file on disk was already ours at the second apply. Saving it again would lose the user's
  // text for good, so only the key and the address move on.
  EXPECT_EQ(state.config_backup, user_config);
  EXPECT_EQ(state.auth_backup, user_auth);
  EXPECT_EQ(state.previous_model_provider, "azure");
  EXPECT_EQ(state.api_key, "sk-2");
  // "/api/codex" was already there, so only "/v1" is added.
  EXPECT_EQ(state.base_url, "https://b/api/codex/v1");
  ASSERT_TRUE(clear_codex_config());
  EXPECT_EQ(bytes_of(config()), user_config);
  EXPECT_EQ(bytes_of(auth()), user_auth);
}

// The user had neither file: a later apply must not record our own files as the
// user's, or clear would write the key back.
TEST_F(Operations, WithoutUserFilesClearLeavesNoKeyBehind) {
  auto first = apply_codex_config("sk-1", "https://a", {});
  ASSERT_TRUE(first) << message(first.error());
  EXPECT_TRUE(first->applied);
  EXPECT_EQ(first->model_count, 1u);
  ASSERT_TRUE(apply_codex_config("sk-2", "https://a", {}));
  BackupRecord state = saved_state();
  // No value means there was no file, which is different from an empty file and tells clear to
  // delete instead of write.
  EXPECT_EQ(state.config_backup, std::nullopt);
  EXPECT_EQ(state.auth_backup, std::nullopt);
  EXPECT_EQ(state.previous_model_provider, std::nullopt);

  // Both files are still exactly ours: they go, as the user had none.
  ASSERT_TRUE(clear_codex_config());
  EXPECT_FALSE(std::filesystem::exists(auth()));
  EXPECT_FALSE(std::filesystem::exists(config()));
  expect_nothing_of_ours_left();
}

// Our own files are written first: a skill that cannot be written stops the apply
// before Codex is switched over, and the next apply still takes the user's backups.
TEST_F(Operations, AnApplyThatFailsHalfwayKeepsTheUsersBackups) {
  put_user_files();
  // A folder where the skill's file belongs makes that write fail, whichever user runs the test.
  std::filesystem::create_directories(skill() / "SKILL.md");
  EXPECT_EQ(apply_codex_config("sk-1", "https://a", {}).error(),
            failure(Code::write_failed, skill() / "SKILL.md", "Is a directory (os error 21)"));
  EXPECT_EQ(bytes_of(config()), user_config);
  EXPECT_EQ(bytes_of(auth()), user_auth);
  std::filesystem::remove(skill() / "SKILL.md");

  ASSERT_TRUE(apply_codex_config("sk-2", "https://a", {}));
  ASSERT_TRUE(clear_codex_config());
  EXPECT_EQ(bytes_of(config()), user_config);
  EXPECT_EQ(bytes_of(auth()), user_auth);
  expect_nothing_of_ours_left();
}

// A state written before the texts were kept: clear takes our part out of the file
// as it is, keeping the edit, and a later apply starts keeping texts.
TEST_F(Operations, AStateOfTheEarlierFormatStillClears) {
  put_user_files();
  ASSERT_TRUE(apply_codex_config("sk-1", "https://a", two_models));
  auto earlier = nlohmann::json::parse(*bytes_of(state()));
  // Taking these two members out of a fresh state gives what an earlier format would have held.
  earlier.erase("configWrittenTexts");
  earlier.erase("authWrittenTexts");
  put(state(), earlier.dump(2));
  const std::string trust = "\n[projects.\"/w\"]\ntrust_level = \"trusted\"\n";
  // An edit made after the apply, as Codex or the user might add one. Clear must not lose it by
  // writing the backup over the file.
  put(config(), *bytes_of(config()) + trust);

  ASSERT_TRUE(clear_codex_config());
  // Without the texts there is no line to merge with: the user's values come back in
  // the lines as they are now, so the note that apply dropped stays dropped.
  std::string favourite = user_config + trust;
  // 13 is the length of "  # favourite": two spaces, the hash, one space and nine letters.
  favourite.replace(favourite.find("  # favourite"), 13, "");
  EXPECT_EQ(bytes_of(config()), favourite);
  // auth.json was not edited after the apply, so it comes back byte for byte even without the
  // texts.
  EXPECT_EQ(bytes_of(auth()), user_auth);
  expect_nothing_of_ours_left();
}

TEST_F(Operations, ClearWithoutAStateStripsOnlyOurKeys) {
  put_user_files();
  ASSERT_TRUE(apply_codex_config("sk-1", "https://a", two_models));
  // With the state gone there is no backup to restore from; clear can only recognise our settings
  // by what they are.
  std::filesystem::remove(state());
  const std::string auth_before = *bytes_of(auth());
  // An extra folder inside the skill must not keep the skill's own folder from being removed.
  std::filesystem::create_directories(skill() / "references");

  // A missing state is a lost one: our recognisable part goes, and the user is told
  // what stays because it may be theirs.
  auto cleared = clear_codex_config();
  ASSERT_FALSE(cleared);
  // The clean-up was done, yet the answer is an error: that is how the user learns that there was
  // no backup and which settings were left.
  EXPECT_EQ(cleared.error(), failure(Code::cleared_without_state, state(), "", Reached::nothing,
                                     {"preferred_auth_method", "features.skills"}));
  std::string config_text = *bytes_of(config());
  EXPECT_EQ(config_text.find("ostrel"), std::string::npos) << config_text;
  // Read as TOML because a text search would also find the model_provider in the user's
  // [profiles.fast], which has to stay.
  auto document = toml::Document::parse(config_text).value();
  EXPECT_EQ(document.get({"model_provider"}), std::nullopt);
  EXPECT_EQ(document.get({"model"}), std::nullopt);  // one of our catalog's models
  EXPECT_NE(config_text.find("[model_providers.azure]"), std::string::npos);
  // Our key goes where it is our provider's token; the user's members stay.
  auto auth_now = nlohmann::json::parse(*bytes_of(auth()));
  auto expected_auth = nlohmann::json::parse(auth_before);
  expected_auth.erase("OPENAI_API_KEY");
  expected_auth.erase("auth_mode");
  // Compared as JSON values, since only the content matters here and not the layout.
  EXPECT_EQ(auth_now, expected_auth);
  expect_nothing_of_ours_left();
}

TEST_F(Operations, ClearOnAMissingHomeCreatesIt) {
  // Nothing applied and no home is an ordinary success, unlike a home where our settings stand
  // without a state.
  auto cleared = clear_codex_config();
  ASSERT_TRUE(cleared) << message(cleared.error());
  EXPECT_EQ(*cleared,
            (CodexConfigStatus{false, home.string(), std::nullopt, false, std::nullopt, 0}));
  EXPECT_TRUE(std::filesystem::is_directory(home));
}

TEST_F(Operations, InstallReappliesTheSavedStateAndRefusesWithoutOne) {
  EXPECT_EQ(install_codex_config().error(), failure(Code::no_state));
  put_user_files();
  ASSERT_TRUE(apply_codex_config("sk-1", "https://a", two_models));

  // The user rewrites the file to switch provider: status says so, install takes it
  // back, and what clear would have given back then is the backup from now on.
  put(config(), "model_provider = \"azure\"\n");
  auto status = codex_config_status();
  ASSERT_TRUE(status) << message(status.error());
  // The provider is what the rewritten file says, so `applied` is false, while the address and the
  // model count of the last apply are still known.
  EXPECT_EQ(*status,
            (CodexConfigStatus{false, home.string(), "https://a/api/codex/v1", true, "azure", 2}));
  auto installed = install_codex_config();
  ASSERT_TRUE(installed) << message(installed.error());
  EXPECT_TRUE(installed->applied);
  EXPECT_EQ(installed->model_count, 2u);
  // Our `model` went with the rewrite: it was ours, and the user's own comes back.
  const std::string given_back = "model_provider = \"azure\"\nmodel = \"gpt-5-codex\"\n";
  // The backup is now the rewritten file with the user's `model` put back, not the text saved at
  // the first apply.
  EXPECT_EQ(saved_state().config_backup, given_back);

  ASSERT_TRUE(clear_codex_config());
  EXPECT_EQ(bytes_of(config()), given_back);
  // Clear removed the state, so there is nothing left to install from.
  EXPECT_EQ(install_codex_config().error(), failure(Code::no_state));
}

TEST_F(Operations, InstallRefusesAStateWithoutAKey) {
  BackupRecord state;
  state.applied = true;
  // The comma expression creates the home first and then yields it as the argument, because the
  // state is saved into that folder.
  ASSERT_TRUE(save_state((std::filesystem::create_directories(home), home), state));
  EXPECT_EQ(install_codex_config().error(), failure(Code::no_key_in_state));
  // A key of spaces is reported as blank, not as absent: the two have different codes.
  state.api_key = "   ";
  ASSERT_TRUE(save_state(home, state));
  EXPECT_EQ(install_codex_config().error(), failure(Code::api_key_blank));
}

TEST_F(Operations, ApplyRecordsNoPreviousProviderWhenItWasAlreadyOurs) {
  // Our id stands in the file before we have saved a state. Recording it as the previous provider
  // would make clear switch back to ourselves, so none is recorded, while the text itself is still
  // backed up.
  put(config(), "model_provider = \"ostrel\"\n");
  ASSERT_TRUE(apply_codex_config("sk", "x", {}));
  EXPECT_EQ(saved_state().previous_model_provider, std::nullopt);
  EXPECT_EQ(saved_state().config_backup, "model_provider = \"ostrel\"\n");
}

TEST_F(Operations, AuthFilesThatAreNotObjects) {
  struct Case {
    std::string before;
    std::string after;
  };
  // An array is only reformatted, as it has no members to add the key to. Text that is not JSON is
  // replaced by a new object. An object keeps its members, now sorted, and gains ours.
  const Case cases[] = {
      {"[1,2]", "[\n  1,\n  2\n]\n"},
      {"not json", "{\n  \"OPENAI_API_KEY\": \"sk\",\n  \"auth_mode\": \"apikey\"\n}\n"},
      {"{\"z\": 1, \"a\": \"x\"}",
       "{\n  \"OPENAI_API_KEY\": \"sk\",\n  \"a\": \"x\",\n  \"auth_mode\": \"apikey\",\n  \"z\": "
       "1\n}\n"},
  };
  for (const Case& c : cases) {
    // Each case must be a first apply; a state left by the case before would keep that case's
    // backup.
    std::filesystem::remove_all(home);
    put(auth(), c.before);
    ASSERT_TRUE(apply_codex_config("sk", "x", {}));
    EXPECT_EQ(bytes_of(auth()), c.after) << c.before;
    EXPECT_EQ(saved_state().auth_backup, c.before);
  }
}

TEST(BaseUrl, IsCompletedToTheCodexPath) {
  // White space and trailing slashes go first, then only what is lacking of "/api/codex/v1" is
  // added. The comparison respects case, so "/API/CODEX/V1" is taken for some other path and gets
  // the full suffix.
  const std::pair<std::string, std::string> cases[] = {
      {" https://s.example// ", "https://s.example/api/codex/v1"},
      {"https://s.example/api/codex", "https://s.example/api/codex/v1"},
      {"https://s.example/api/codex/v1/", "https://s.example/api/codex/v1"},
      {"https://s.example/API/CODEX/V1", "https://s.example/API/CODEX/V1/api/codex/v1"},
      {"", "/api/codex/v1"},
      {"///", "/api/codex/v1"},
  };
  for (const auto& [given, expected] : cases)
    EXPECT_EQ(normalize_base_url(given), expected) << given;
}

TEST_F(Operations, SkillInstallReplacesItsFilesAndKeepsTheUsers) {
  // One file of the user's, and two left over from an older skill: a reference text and a script
  // of another name.
  put(skill() / "notes.txt", "mine");
  put(skill() / "references" / "old.md", "old");
  put(skill() / "scripts" / "image2-generate.ps1", "old");
  ASSERT_TRUE(install_image2_skill(home));
  // Installing over our own files must succeed and change nothing, as each apply does it again.
  ASSERT_TRUE(install_image2_skill(home));
  // "references" and the old script are gone, notes.txt is still there.
  EXPECT_EQ(names_in(skill()),
            (std::vector<std::string>{"SKILL.md", "agents", "notes.txt", "scripts"}));
  EXPECT_EQ(names_in(skill() / "scripts"), std::vector<std::string>{"image2-generate.mjs"});
  EXPECT_EQ(names_in(skill() / "agents"), std::vector<std::string>{"openai.yaml"});
  // No execute bit for owner, group or others.
  EXPECT_EQ(mode_of(skill() / "scripts" / "image2-generate.mjs") & 0111, 0u);
}

TEST_F(Operations, TheSkillFilesAreTheTextsOfTheSourceTree) {
  ASSERT_TRUE(install_image2_skill(home));
  // Set by the build to the folder holding the skill's source files, so an edit there that did not
  // reach the installed texts fails here.
  const std::filesystem::path source = OSTREL_SKILL_DIR;
  for (const char* file : {"SKILL.md", "scripts/image2-generate.mjs", "agents/openai.yaml"}) {
    EXPECT_EQ(bytes_of(skill() / file), bytes_of(source / file)) << file;
    EXPECT_TRUE(bytes_of(skill() / file)->ends_with("\n")) << file;
  }
}

// --- Bad input: a clear message, and the user's files as they were ----------------

TEST_F(Operations, AnInvalidHomeStopsEveryOperation) {
  put(root / "file", "x");
  const std::pair<std::string, Error> cases[] = {
      {" \n ", error_of(Code::codex_home_blank)},
      {(root / "file").string(), error_of(Code::codex_home_not_a_directory, root / "file")},
  };
  for (const auto& [value, error] : cases) {
    ::setenv("CODEX_HOME", value.c_str(), 1);
    // Apply, install and clear wrap the error with their progress, hence the second .error; status
    // changes nothing and returns it bare.
    EXPECT_EQ(apply_codex_config("sk", "x", {}).error().error, error);
    EXPECT_EQ(install_codex_config().error().error, error);
    EXPECT_EQ(clear_codex_config().error().error, error);
    EXPECT_EQ(codex_config_status().error(), error);
  }
  EXPECT_EQ(bytes_of(root / "file"), "x");
}

TEST_F(Operations, ABlankKeyWritesNothing) {
  EXPECT_EQ(apply_codex_config(" \t", "x", {}).error(), failure(Code::api_key_blank));
  // Not even the home is created, so the key is checked before any folder is made.
  EXPECT_FALSE(std::filesystem::exists(home));
}

TEST_F(Operations, AnUnreadableConfigStopsApplyClearAndStatus) {
  // The byte E9 followed by a quote is not valid UTF-8. Each operation has to stop, since decoding
  // loosely and writing back would damage the user's text.
  const std::string bad_utf8 = "model = \"caf\xe9\"\n";
  put(config(), bad_utf8);
  put(auth(), user_auth);
  const Error not_utf8 = error_of(Code::not_utf8, config());
  EXPECT_EQ(apply_codex_config("sk", "x", {}).error().error, not_utf8);
  EXPECT_EQ(clear_codex_config().error().error, not_utf8);
  EXPECT_EQ(codex_config_status().error(), not_utf8);
  EXPECT_EQ(bytes_of(config()), bad_utf8);
  EXPECT_EQ(bytes_of(auth()), user_auth);
  EXPECT_FALSE(std::filesystem::exists(state()));

  std::filesystem::remove(config());
  // A folder can be opened but not read, so the error carries the system's text for error 21. A
  // FIFO is reported differently, as not a regular file.
  std::filesystem::create_directories(config());
  const Error is_dir = error_of(Code::read_failed, config(), "Is a directory (os error 21)");
  EXPECT_EQ(apply_codex_config("sk", "x", {}).error().error, is_dir);
  EXPECT_EQ(clear_codex_config().error().error, is_dir);
  EXPECT_EQ(codex_config_status().error(), is_dir);
  EXPECT_EQ(bytes_of(auth()), user_auth);
}

TEST_F(Operations, ADirectoryWhereAFileShouldBe) {
  put_user_files();
  std::filesystem::create_directories(home / catalog_file);
  // The catalog is written before the user's files, so this failure leaves both as they were.
  EXPECT_EQ(apply_codex_config("sk", "x", {}).error(),
            failure(Code::write_failed, home / catalog_file, "Is a directory (os error 21)"));
  EXPECT_EQ(bytes_of(config()), user_config);
  EXPECT_EQ(bytes_of(auth()), user_auth);
  // Clear meets the same folder, which it will not delete: it removes a file there, never a folder
  // with unknown content.
  EXPECT_EQ(clear_codex_config().error(),
            failure(Code::remove_failed, home / catalog_file, "Is a directory (os error 21)"));
  // Nothing of ours was in config.toml, and the user's own provider stays.
  EXPECT_EQ(bytes_of(config()), user_config);
  std::filesystem::remove(home / catalog_file);

  // auth.json is backed up before anything of the user's changes.
  std::filesystem::remove(auth());
  std::filesystem::create_directories(auth());
  // config.toml is fine here, but reading auth.json for its backup fails before anything is
  // written to either file.
  EXPECT_EQ(apply_codex_config("sk", "x", {}).error(),
            failure(Code::read_failed, auth(), "Is a directory (os error 21)"));
  EXPECT_EQ(bytes_of(config()), user_config);
  EXPECT_FALSE(std::filesystem::exists(state()));
}

TEST_F(Operations, AnInvalidConfigIsNeverWritten) {
  const std::string invalid = "model = \n[features]\n";
  put(config(), invalid);
  put(auth(), user_auth);
  auto applied = apply_codex_config("sk", "x", {});
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().error.code, Code::config_unparsable) << message(applied.error());
  auto cleared = clear_codex_config();
  ASSERT_FALSE(cleared);
  // Clear refuses with the very same error, parser detail included, although there is no state.
  EXPECT_EQ(cleared.error(), applied.error());
  auto status = codex_config_status();
  // Status still answers: for a file it cannot parse it reports no provider and nothing applied.
  ASSERT_TRUE(status) << message(status.error());
  EXPECT_FALSE(status->applied);
  EXPECT_EQ(status->model_provider, std::nullopt);
  EXPECT_EQ(bytes_of(config()), invalid);
  EXPECT_EQ(bytes_of(auth()), user_auth);
  EXPECT_FALSE(std::filesystem::exists(state()));
}

TEST_F(Operations, AnUndecodableStateBlocksApplyAndIsMovedAsideByClear) {
  put_user_files();
  ASSERT_TRUE(apply_codex_config("sk-1", "https://a", {}));
  const std::string applied_config = *bytes_of(config());
  // Cut off after 14 characters, which is where the reader's message below places the fault.
  const std::string broken = "{\"version\": 2,";
  put(state(), broken);
  const std::string reader_says =
      "syntax error while parsing object key - unexpected end of input; "
      "expected string literal at line 1 column 14";
  const Error unreadable = error_of(Code::state_unreadable, {}, reader_says);
  EXPECT_EQ(apply_codex_config("sk", "x", {}).error().error, unreadable);
  EXPECT_EQ(install_codex_config().error().error, unreadable);
  EXPECT_EQ(codex_config_status().error(), unreadable);
  // The refused operations left the applied file alone.
  EXPECT_EQ(bytes_of(config()), applied_config);

  // Clear keeps the file beside for recovery, takes our part out without it, and
  // says so.
  auto cleared = clear_codex_config();
  ASSERT_FALSE(cleared);
  std::vector<std::string> names = names_in(home);
  // The end of the new name is not known beforehand, so the file is found by its prefix. The
  // iterator points into `names`, which must stay unchanged while it is used.
  auto aside = std::ranges::find_if(
      names, [](const std::string& n) { return n.starts_with("ostrel-state.json.corrupt-"); });
  ASSERT_NE(aside, names.end());
  EXPECT_EQ(bytes_of(home / *aside), broken);
  EXPECT_EQ(cleared.error(),
            failure(Code::cleared_state_set_aside, home / *aside, reader_says, Reached::nothing,
                    {"preferred_auth_method", "features.skills"}));
  const std::string left = *bytes_of(config());
  EXPECT_EQ(left.find("ostrel"), std::string::npos) << left;
  // This is the line in the user's [profiles.fast]; the top-level one was ours and went.
  EXPECT_NE(left.find("model_provider = \"azure\""), std::string::npos) << left;
  // Our key was the provider's token: it goes from auth.json too, the user's stays.
  EXPECT_EQ(bytes_of(auth())->find("sk-1"), std::string::npos) << *bytes_of(auth());
  EXPECT_NE(bytes_of(auth())->find("id_token"), std::string::npos) << *bytes_of(auth());
  expect_nothing_of_ours_left();
  // With the broken file out of the way, status works again.
  ASSERT_TRUE(codex_config_status());

  // A state that is not UTF-8 is as undecodable as a truncated one.
  ASSERT_TRUE(apply_codex_config("sk-1", "https://a", {}));
  // Well-formed JSON except for one byte, FF, which no UTF-8 text contains.
  put(state(), "{\"version\": 2, \"apiKey\": \"\xff\"}");
  const std::string not_utf8 = "stream did not contain valid UTF-8";
  EXPECT_EQ(codex_config_status().error(), error_of(Code::state_unreadable, {}, not_utf8));
  auto again = clear_codex_config();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().error.code, Code::cleared_state_set_aside) << message(again.error());
  EXPECT_EQ(again.error().error.detail, not_utf8);
  EXPECT_EQ(bytes_of(config())->find("ostrel"), std::string::npos);
  // After the clear a new apply is accepted, so a broken state does not block the user for ever.
  ASSERT_TRUE(apply_codex_config("sk-1", "https://a", {}));
}

// One row per bad input: refused with its message, quickly, before any write.
TEST_F(Operations, BadInputsAreRefusedBeforeAnyWrite) {
  // `arrange` spoils one thing in a home that already has the user's two files; `operation` must
  // then fail with `error`.
  struct Row {
    const char* name;
    std::function<void()> arrange;
    std::function<std::expected<CodexConfigStatus, OperationError>()> operation;
    Error error;  // a detail that ends in "…" is the start of the detail
  };
  const auto apply = [] { return apply_codex_config("sk", "https://a", {}); };
  const std::filesystem::path lock = home / lock_file;
  // Opening a FIFO for reading normally waits for a writer. An operation that did so would hang
  // here instead of answering.
  auto fifo = [](const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); };
  // The lock rows cover what can stand at the lock file's path: a folder, a link, which is refused
  // rather than followed, and a FIFO for two different operations.
  const std::vector<Row> rows{
      {"lock is a folder", [&] { std::filesystem::create_directory(lock); }, apply,
       error_of(Code::lock_failed, lock, "Is a directory (os error 21)")},
      {"lock is a link", [&] { std::filesystem::create_symlink(root / "elsewhere", lock); }, apply,
       error_of(Code::lock_failed, lock, "Too many levels of symbolic links (os error 40)")},
      {"lock is a FIFO, install", [&] { fifo(lock); }, install_codex_config,
       error_of(Code::lock_not_a_file, lock)},
      {"lock is a FIFO, clear", [&] { fifo(lock); }, clear_codex_config,
       error_of(Code::lock_not_a_file, lock)},
      {"config.toml is a FIFO",
       [&] {
         std::filesystem::remove(config());
         fifo(config());
       },
       apply, error_of(Code::not_a_regular_file, config())},
      {"config.toml is a link to nothing",
       [&] {
         std::filesystem::remove(config());
         std::filesystem::create_symlink(root / "dotfiles" / "config.toml", config());
       },
       apply, error_of(Code::broken_link, config())},
      {"config.toml is not TOML", [&] { put(config(), "model = \n"); }, apply,
       error_of(Code::config_unparsable, {}, "…")},
      // A state that cannot be looked at is not a missing one: a fresh apply would take
      // new backups.
      {"the state is a link to itself", [&] { std::filesystem::create_symlink(state(), state()); },
       apply,
       error_of(Code::read_failed, state(), "Too many levels of symbolic links (os error 40)")},
      {"key of Unicode white space", [] {},
       [] { return apply_codex_config("\u3000\u00A0", "x", {}); }, error_of(Code::api_key_blank)},
      {"key not UTF-8", [] {}, [] { return apply_codex_config("sk-\xff", "x", {}); },
       error_of(Code::api_key_not_utf8)},
      {"address not UTF-8", [] {}, [] { return apply_codex_config("sk", "https://\xfe", {}); },
       error_of(Code::api_base_not_utf8)},
  };
  // The lock file may be created; nothing else.
  auto names_but_lock = [&] {
    std::vector<std::string> names = names_in(home);
    // A link or folder at the lock's path was put there by the row itself, so it stays in the list
    // and must still be there afterwards.
    if (!std::filesystem::is_symlink(lock) && !std::filesystem::is_directory(lock))
      std::erase(names, std::string(lock_file));
    return names;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh home for each row, so that no lock file, FIFO or link is carried over.
    std::filesystem::remove_all(home);
    put_user_files();
    row.arrange();
    const std::vector<std::string> names = names_but_lock();
    // Empty for a FIFO, which would block the reading, and for a link to nothing.
    const auto config_before =
        std::filesystem::is_regular_file(config()) ? bytes_of(config()) : std::nullopt;
    auto result = row.operation();
    ASSERT_FALSE(result);
    const Error& error = result.error().error;
    // The parser's wording is not pinned in such a row, only the code and that some detail is
    // given.
    if (row.error.detail == "…") {
      EXPECT_EQ(error.code, row.error.code) << message(result.error());
      EXPECT_FALSE(error.detail.empty());
    } else {
      // Refused before any change, so no progress is reported and no settings are listed as kept.
      EXPECT_EQ(result.error(), (OperationError{.error = row.error, .reached = {}, .kept = {}}));
    }
    EXPECT_EQ(names_but_lock(), names);
    // Writing through the dangling link would have had to create this folder.
    EXPECT_FALSE(std::filesystem::exists(root / "dotfiles"));
    if (config_before) {
      EXPECT_EQ(bytes_of(config()), config_before);
    }
    EXPECT_EQ(bytes_of(auth()), user_auth);
  }
}

TEST_F(Operations, StaleTemporariesOfOursAreSweptAndOthersStay) {
  put_user_files();
  // Leftovers of an interrupted write end in twelve hex digits after ".ostrel-". The third name
  // has the same shape but ends in "keep", so it is taken for the user's.
  put(home / ".auth.json.ostrel-0123456789ab", "{\"OPENAI_API_KEY\": \"sk-old\"}");
  put(skill() / "scripts" / ".image2-generate.mjs.ostrel-abcdefabcdef", "x");
  put(home / ".notes.ostrel-keep", "mine");
  ASSERT_TRUE(apply_codex_config("sk", "https://a", {}));
  EXPECT_FALSE(std::filesystem::exists(home / ".auth.json.ostrel-0123456789ab"));
  EXPECT_FALSE(
      std::filesystem::exists(skill() / "scripts" / ".image2-generate.mjs.ostrel-abcdefabcdef"));
  EXPECT_EQ(bytes_of(home / ".notes.ostrel-keep"), "mine");
}

TEST_F(Operations, DeeplyNestedAuthCountsAsNotJson) {
  // Valid JSON, but 60000 levels deep. It must neither crash the reader nor stop the apply.
  const std::string deep = "{\"a\":" + std::string(60000, '[') + std::string(60000, ']') + "}";
  put(auth(), deep);
  ASSERT_TRUE(apply_codex_config("sk", "https://a", {}));
  EXPECT_EQ(bytes_of(auth()), "{\n  \"OPENAI_API_KEY\": \"sk\",\n  \"auth_mode\": \"apikey\"\n}\n");
  ASSERT_TRUE(clear_codex_config());
  // The backup is kept as text, so a file that was treated as unreadable still comes back whole.
  EXPECT_EQ(bytes_of(auth()), deep);
}

TEST_F(Operations, ClearWithoutAStateKeepsAProviderThatIsNotOurId) {
  // A number in place of a name, and another provider's name: neither is our id, so clear succeeds
  // and leaves the bytes alone, with no warning about a lost state.
  for (const std::string text : {"model_provider = 7\n", "model_provider = \"azure\"\n"}) {
    put(config(), text);
    ASSERT_TRUE(clear_codex_config());
    EXPECT_EQ(bytes_of(config()), text);
  }
}

// An apply's answer as one line: "applied", or the failure's code, subject and detail.
std::string answer_of(const std::expected<CodexConfigStatus, OperationError>& applied) {
  if (applied)
    return "applied";
  const Error& error = applied.error().error;
  // Plain text, because the answer may have to cross a pipe from a child process.
  return std::string(wire_name(error.code)) + " " + error.subject + ": " + error.detail;
}

// What apply answers in a home that cannot be written; nothing when this process
// cannot make one (root without a private mount namespace).
std::optional<std::string> apply_in_read_only_home(const std::filesystem::path& home) {
  if (::geteuid() != 0) {
    // Read and enter, but no writing. The mode is set back right after the apply, so the test can
    // go on using the home.
    std::filesystem::permissions(home, std::filesystem::perms(0555));
    auto applied = apply_codex_config("sk", "x", {});
    std::filesystem::permissions(home, std::filesystem::perms(0755));
    return answer_of(applied);
  }
  // Permission bits do not stop root; a read-only bind mount in a private mount
  // namespace does. The child process runs the apply there.
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0)
    return std::nullopt;
  pid_t child = ::fork();
  if (child < 0)
    return std::nullopt;
  if (child == 0) {
    ::close(pipe_fds[0]);
#ifdef __linux__
    // The order matters. The process gets its own mount table, and private propagation keeps the
    // following mounts from reaching the system's. Binding the home onto itself makes it a mount
    // point of its own. Read-only takes a separate remount, as a first bind ignores that flag.
    // Status 77 tells the parent that this was not possible here.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(home.c_str(), home.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, home.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      ::_exit(77);
    }
#else
    ::_exit(77);  // mount namespaces are Linux's
#endif
    auto applied = apply_codex_config("sk", "x", {});
    std::string answer = answer_of(applied);
    // The child leaves through _exit, so it does not run the test framework's or the fixture's
    // clean-up a second time.
    [[maybe_unused]] auto written = ::write(pipe_fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  // The parent has closed its own writing end by now; otherwise the loop below would never see the
  // end of the pipe.
  std::string answer;
  char buffer[512];
  for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    answer.append(buffer, got);
  ::close(pipe_fds[0]);
  // Waited for only after the pipe is drained. This also collects the child, so no zombie stays
  // behind.
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
    return std::nullopt;
  return answer;
}

TEST_F(Operations, AReadOnlyHomeFailsNamingWhatCannotBeWrittenAndChangesNothing) {
  put_user_files();
  // Mode bits and a read-only mount fail with different errors, 13 and 30, so the expected text
  // depends on how the home was made read-only.
  const std::string denied =
      ::geteuid() != 0 ? "Permission denied (os error 13)" : "Read-only file system (os error 30)";
  // Without our lock file the home itself is named; with it, the first write.
  for (bool lock_file_there : {false, true}) {
    SCOPED_TRACE(lock_file_there ? "lock file there" : "no lock file");
    if (lock_file_there)
      put(home / lock_file, "");
    auto answer = apply_in_read_only_home(home);
    if (!answer)
      GTEST_SKIP() << "no private mount namespace here: a read-only home cannot be made for root";
    // With the lock file there, the lock can be taken and the apply gets as far as creating the
    // skill's folder, its first write.
    EXPECT_EQ(*answer, lock_file_there
                           ? "codex_config.create_folder_failed " + (skill() / "scripts").string() +
                                 ": " + denied
                           : "codex_config.home_not_writable " + home.string() + ": " + denied);
    EXPECT_EQ(bytes_of(config()), user_config);
    EXPECT_EQ(bytes_of(auth()), user_auth);
    EXPECT_FALSE(std::filesystem::exists(state()));
    EXPECT_FALSE(std::filesystem::exists(home / catalog_file));
  }
}

TEST_F(Operations, ApplyWaitsForAnOperationOfAnotherProcess) {
  std::filesystem::create_directories(home);
  // Two one-way signals: a byte on `locked` says that the child has the lock, and closing
  // `release` tells it to end.
  int locked[2];
  int release[2];
  ASSERT_EQ(::pipe(locked), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::close(release[1]);
    ::close(locked[0]);
    // Held until the process exits. The child has already closed its copy of release[1]; with that
    // open, its read below could not see the parent close the pipe.
    auto held = OperationLock::acquire(home);
    [[maybe_unused]] auto written = ::write(locked[1], "x", 1);
    char byte;
    [[maybe_unused]] auto got = ::read(release[0], &byte, 1);
    ::_exit(0);
  }
  char byte;
  // Waits for the child's byte, so the apply cannot start before the lock is taken.
  ASSERT_EQ(::read(locked[0], &byte, 1), 1);

  // Written by the thread and read by the test while it runs, hence atomic.
  std::atomic<bool> done{false};
  std::thread apply([&] {
    EXPECT_TRUE(apply_codex_config("sk", "x", {}));
    done = true;
  });
  ::usleep(300 * 1000);
  // After 300 ms the apply must still be waiting, and must not have written its state either.
  EXPECT_FALSE(done) << "apply ran while another process held the lock";
  EXPECT_FALSE(std::filesystem::exists(state()));
  ::close(release[1]);
  // The parent has just closed release[1]: the child's read returns 0, the child exits, its lock
  // goes with it and the apply can finish.
  apply.join();
  EXPECT_TRUE(std::filesystem::exists(state()));
  int status = 0;
  ::waitpid(holder, &status, 0);
  // release[1] is not in the list, as closing it was the signal.
  for (int fd : {locked[0], locked[1], release[0]})
    ::close(fd);
}

// The two settings Codex stopped reading are written only for a Codex that still reads
// them; the state says which Codex was found and what was left out.
TEST_F(Operations, WritesTheSettingsCodexStoppedReadingOnlyForAnOlderCodex) {
  const std::string newest = "0.177.3";
  struct Case {
    std::string codex;  // the version the stand-in gives; empty: no Codex at all
    bool written;
  };
  // One version old enough, one too new, and no Codex at all. The last is treated like the new
  // one: without proof of an older Codex the two settings stay out.
  for (const Case& c : {Case{older_codex, true}, Case{newest, false}, Case{"", false}}) {
    // Without this the state and config of the previous case would be reused, and settings written
    // then could still be there.
    std::filesystem::remove_all(home);
    use_codex(c.codex);
    ASSERT_TRUE(apply_codex_config("sk-1", "https://a", two_models));
    const toml::Document written = toml::Document::parse(*bytes_of(config())).value();
    EXPECT_EQ(written.get({"preferred_auth_method"}).has_value(), c.written) << c.codex;
    // There is no user file here, so the whole [features] table appears only when we write into
    // it.
    EXPECT_EQ(written.get({"features"}).has_value(), c.written) << c.codex;
    EXPECT_EQ(written.get({"model_provider"}), toml::Value::of_string("ostrel"));
    const BackupRecord state = saved_state();
    const std::vector<std::string> left_out =
        c.written ? std::vector<std::string>{}
                  : std::vector<std::string>{"preferred_auth_method", "features.skills"};
    // Exactly the settings that were not written are recorded, and none when both were.
    EXPECT_EQ(state.settings_left_out, left_out);
    if (c.codex.empty()) {
      EXPECT_TRUE(state.codex_found.empty());
    } else {
      ASSERT_EQ(state.codex_found.size(), 1u);
      // Found through the command line, and once only.
      EXPECT_EQ(state.codex_found[0].source, "cli");
      EXPECT_EQ(state.codex_found[0].version, c.codex);
    }
  }
}

// After Codex is updated, a re-apply takes out what only the older one read and gives
// the user's own value back; clear still gives the user's file back byte for byte.
TEST_F(Operations, ReapplyForANewerCodexGivesBackWhatOnlyTheOlderRead) {
  const std::string mine = "preferred_auth_method = \"chatgpt\"\nmodel = \"gpt-5\"\n";
  put(config(), mine);
  ASSERT_TRUE(apply_codex_config("sk-1", "https://a", two_models));
  // Makes sure that the fixture's Codex counts as an older one; otherwise the rest would pass
  // without testing anything.
  ASSERT_NE(bytes_of(config())->find("preferred_auth_method = \"apikey\""), std::string::npos);
  // Only the version changes; install then repeats the apply with the key, address and models
  // already saved.
  use_codex("0.177.3");
  ASSERT_TRUE(install_codex_config());
  const std::string now = *bytes_of(config());
  // The user's value returns to its line although our apply had replaced it there.
  EXPECT_NE(now.find("preferred_auth_method = \"chatgpt\""), std::string::npos) << now;
  EXPECT_EQ(now.find("[features]"), std::string::npos) << now;
  ASSERT_TRUE(clear_codex_config());
  // Neither the swap to "apikey" nor the step back may leave a trace, so the backup has to survive
  // the second apply.
  EXPECT_EQ(bytes_of(config()), mine);
}

// A Codex that cannot say its version may be any version: it is not taken for an older one.
TEST_F(Operations, ACodexOfUnknownVersionReadsNoDroppedSetting) {
  const std::filesystem::path mute = root / "mute-codex";
  // Runs, but prints nothing and exits with 3, so it is a Codex that was found but gave no
  // version.
  put(mute, "#!/bin/sh\nexit 3\n");
  std::filesystem::permissions(mute, std::filesystem::perms::owner_all);
  ::setenv("CODEX_BIN", mute.c_str(), 1);
  ASSERT_TRUE(apply_codex_config("sk-1", "https://a", two_models));
  EXPECT_EQ(bytes_of(config())->find("preferred_auth_method"), std::string::npos);
  // Listed with an empty version, unlike no Codex at all, where the list itself is empty.
  EXPECT_EQ(saved_state().codex_found.at(0).version, "");
}

}  // namespace
}  // namespace ostrel::codex_config
