/*
 * These tests pin how a BackupRecord becomes JSON text and how that text, or a file holding it,
 * becomes a record again. The pure decoder and encoder are checked first, including exact error
 * positions and exact output layout. The tests on the temporary home then go through save_state
 * and load_state, where permissions and the difference between no file and a bad file matter.
 * Written hashes and texts are the delicate part: they sit in separate lists in the file but are
 * paired in memory.
 */
#include "codex_config/state.h"

#include <nlohmann/json.hpp>

#include "codex_config/errors.h"
#include "codex_config/file_names.h"
#include "codex_config/fingerprint.h"
#include "support/temp_home.h"

namespace ostrel::codex_config {
namespace {

using State = ostrel::testing::TempHome;

// Columns count from 1 and point at the last character read when the problem became known. A
// missing field shows only at the closing brace of its object, so `{}` gives column 2. A duplicate
// key is reported at the end of the second key, and a bad value at the end of that value:
// `{"version": -1}` has 12 characters before the two of `-1`, hence column 14.
TEST(StateDecoding, FailuresNameTheProblemAndWhereItIs) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"{}", "missing field `version` at line 1 column 2"},
      {R"({"version": 2, "applied": true, "apiKey": "k"})",
       "missing field `baseUrl` at line 1 column 46"},
      {"{\"version\": 2,\n\"version\": 2}", "duplicate field `version` at line 2 column 9"},
      {R"({"version": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 14"},
      {R"({"version": 2, "applied": "yes"})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 31"},
      {R"({"version":2,"applied":true,"apiKey":"k","baseUrl":"b","models":[{"slug":"a","sortOrder":0.5}]})",
       "invalid type: floating point `0.5`, expected i32 at line 1 column 92"},
      {R"({"version":2,"applied":true,"apiKey":"k","baseUrl":"b","models":[{"displayName":"a"}]})",
       "missing field `slug` at line 1 column 84"},
      {"",
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
       "literal at line 1 column 0"},
      {"[]", "invalid type: sequence, expected an object at line 1 column 2"},
  };
  for (const Case& c : cases) {
    // The same code and an empty subject hold for every row, so only the detail tells these
    // failures apart.
    auto state = decode_state(c.text);
    ASSERT_FALSE(state) << c.text;
    EXPECT_EQ(state.error(), (Error{Code::state_unreadable, {}, c.error})) << c.text;
  }
}

// The keys are deliberately out of order and the unknown one holds nested values, so the decoder
// has to skip a whole subtree. Version 7 is kept as read, not replaced by the 2 that a fresh
// record carries.
TEST(StateDecoding, OptionalKeysDefaultAndUnknownKeysAreSkipped) {
  auto state = decode_state(
      R"( {"baseUrl": "b", "extra": {"deep": [1, {"x": null}]}, "apiKey": "k", "applied": true, "version": 7} )");
  ASSERT_TRUE(state) << message(state.error());
  EXPECT_EQ(state->version, 7u);
  EXPECT_EQ(state->api_key, "k");
  EXPECT_EQ(state->previous_model_provider, std::nullopt);
  EXPECT_EQ(state->auth_backup, std::nullopt);
  EXPECT_EQ(state->config_backup, std::nullopt);
  EXPECT_TRUE(state->models.empty());
}

TEST(StateEncoding, WritesEveryKeyInOrderWithTwoSpaceIndentAndNoFinalLineBreak) {
  // Only three fields are set, so the text below also pins the defaults: version 2 and
  // createdSkillsFolder true. Absent optionals are written as null and empty lists as [], with no
  // key left out.
  BackupRecord state;
  state.applied = true;
  state.api_key = "sk-1";
  state.base_url = "https://x/api/codex/v1";
  EXPECT_EQ(encode_state(state), R"({
  "version": 2,
  "applied": true,
  "apiKey": "sk-1",
  "baseUrl": "https://x/api/codex/v1",
  "previousModelProvider": null,
  "authBackup": null,
  "configBackup": null,
  "models": [],
  "configWrittenSha256": [],
  "authWrittenSha256": [],
  "configWrittenTexts": [],
  "authWrittenTexts": [],
  "createdSkillsFolder": true,
  "codexFound": [],
  "settingsLeftOut": []
})");
  state.codex_found = {{"cli", "/usr/bin/codex", "0.177.3"}};
  state.settings_left_out = {"features.skills"};
  EXPECT_NE(encode_state(state).find(R"(  "codexFound": [
    {
      "source": "cli",
      "path": "/usr/bin/codex",
      "version": "0.177.3"
    }
  ],
  "settingsLeftOut": [
    "features.skills"
  ])"),
            std::string::npos)
      << encode_state(state);
  // An entry without a text adds its hash and nothing to configWrittenTexts, so the record still
  // survives the round trip below.
  state.config_written = {{"ab", std::nullopt}, {"cd", std::nullopt}};
  EXPECT_NE(encode_state(state).find("  \"configWrittenSha256\": [\n    \"ab\",\n    \"cd\"\n  ],"),
            std::string::npos)
      << encode_state(state);
  EXPECT_EQ(decode_state(encode_state(state)).value(), state);
  state.models.push_back({"m", "名", std::nullopt, "text", 3});
  EXPECT_NE(encode_state(state).find(R"(  "models": [
    {
      "slug": "m",
      "displayName": "名",
      "description": null,
      "modality": "text",
      "sortOrder": 3
    }
  ],
)"),
            std::string::npos);
}

// The file keeps the hashes and the texts we wrote as two lists; a text that does not
// match its hash cannot be ours, and the texts go while the hashes stay.
TEST(StateDecoding, WrittenTextsComeWithTheirHashesOrNotAtAll) {
  // The config entries all have texts, while the auth entries have two hashes but one text. The
  // first pair can be matched up again after decoding; the second cannot.
  const std::string one = "model = \"a\"\n", two = "model = \"b\"\n";
  BackupRecord state;
  state.config_written = {{sha256_hex(one), one}, {sha256_hex(two), two}};
  state.auth_written = {{sha256_hex("{}"), std::nullopt}, {sha256_hex("[]"), "[]"}};
  const std::string text = encode_state(state);
  auto lists = nlohmann::json::parse(text);
  EXPECT_EQ(lists["configWrittenSha256"], nlohmann::json({sha256_hex(one), sha256_hex(two)}));
  EXPECT_EQ(lists["configWrittenTexts"], nlohmann::json({one, two}));
  EXPECT_EQ(lists["authWrittenTexts"], nlohmann::json({"[]"}));

  auto decoded = decode_state(text);
  ASSERT_TRUE(decoded) << message(decoded.error());
  EXPECT_EQ(decoded->config_written, state.config_written);
  // One text for two hashes: neither text can be placed.
  EXPECT_EQ(decoded->auth_written, (std::vector<Written>{{sha256_hex("{}"), std::nullopt},
                                                         {sha256_hex("[]"), std::nullopt}}));
  // Encoding the decoded record must change nothing but the dropped auth text. The expected string
  // is the original up to that key, then an empty list, then the original from createdSkillsFolder
  // on.
  EXPECT_EQ(encode_state(*decoded), text.substr(0, text.find("\"authWrittenTexts\"")) +
                                        "\"authWrittenTexts\": [],\n" +
                                        text.substr(text.find("  \"createdSkillsFolder\"")));

  // Swapping the texts keeps the counts equal, two and two, so only comparing each text with the
  // hash at its position can reveal the mismatch. Both hashes must survive without texts.
  lists["configWrittenTexts"] = {two, one};
  decoded = decode_state(lists.dump());
  ASSERT_TRUE(decoded) << message(decoded.error());
  EXPECT_EQ(decoded->config_written, (std::vector<Written>{{sha256_hex(one), std::nullopt},
                                                           {sha256_hex(two), std::nullopt}}));
}

// A home without the file loads as a successful empty optional, not as an error. The values are
// picked to break careless storage: outer spaces in the key, quotes, a backslash, a tab and CRLF
// in the backup, and a negative sort order.
TEST_F(State, SavesOwnerOnlyAndLoadsBackTheSameRecord) {
  EXPECT_EQ(load_state(home).value(), std::nullopt);
  BackupRecord state;
  state.applied = true;
  state.api_key = " key with spaces ";
  state.base_url = "/api/codex/v1";
  state.previous_model_provider = "openai";
  state.config_backup = "# \"quoted\" \\ back\tslash\r\nmodel = \"x\"\n";
  state.auth_backup = "{\"OPENAI_API_KEY\": \"mine\"}";
  state.models = {{"a", "A", "desc", "multimodal", -1}, {"b", "b", std::nullopt, "text", 0}};
  ASSERT_TRUE(save_state(home, state));
  // The file holds the API key and the auth backup in plain JSON, so group and others must get no
  // access.
  EXPECT_EQ(mode_of(home / state_file), 0600u);
  EXPECT_EQ(load_state(home).value(), state);
}

// If an empty file loaded as no state, a caller could not tell a damaged backup record from one
// that was never saved.
TEST_F(State, AnEmptyFileIsAnErrorNotAMissingState) {
  put(home / state_file, "");
  auto state = load_state(home);
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().code, Code::state_unreadable) << message(state.error());
}

}  // namespace
}  // namespace ostrel::codex_config
