/*
 * Checks how the owned settings are written into a config.toml and taken out again, by comparing
 * rendered text or by parsing the result and looking values up. Two helpers carry most tests: one
 * parses a text, writes the settings and renders it, the other parses, strips what is recognisable
 * and renders. Removal is tested both with a record of the written values, with or without a
 * backup, and with nothing but clues. The rest covers the current provider, parse errors and which
 * paths count as our catalog.
 */
#include "codex_config/config_edit.h"

#include <gtest/gtest.h>

#include "codex_config/catalog_pointer.h"
#include "codex_config/errors.h"
#include "codex_config/models.h"

namespace ostrel::codex_config {
namespace {

// A Codex old enough to read every owned setting.
const std::vector<codex_process::InstalledCodex> older_codex{{"cli", "codex", "0.1.0"}};

const std::vector<NormalizedModel> one_model{{"m1", "M1", std::nullopt, 0, false}};

// Returns `text` as it reads after an apply. An empty `text` starts from a default document
// without parsing; other text must be valid TOML, because value() throws on a parse error. With no
// models the fallback model is written, otherwise the slug of the first one.
std::string edited(const std::string& text, const std::string& catalog = "/h/ostrel.models.json",
                   const std::vector<NormalizedModel>& models = one_model) {
  toml::Document document;
  if (!text.empty())
    document = parse_toml(text).value();
  write_owned_settings(document,
                       {.base_url = "https://x/api/codex/v1",
                        .api_key = "sk-1",
                        .catalog_path = catalog,
                        .model = models.empty() ? fallback_model : models.front().slug},
                       older_codex, nullptr);
  return document.render();
}

// Matches what edited() writes by default, so that removal can tell our values from later changes.
// The catalog path is left empty, and the pointer is still expected to go.
const OurValues ours_m1{
    .base_url = "https://x/api/codex/v1", .api_key = "sk-1", .catalog_path = {}, .model = "m1"};

// Strips `text` without any record of what was written. `kept` receives the names of the settings
// left in place because they may be the user's; it is assigned, not appended to, so one vector can
// serve several calls.
std::string removed(const std::string& text, const Clues& clues = {},
                    std::vector<std::string>* kept = nullptr) {
  toml::Document document = parse_toml(text).value();
  std::vector<std::string> ambiguous = remove_recognisable(document, clues);
  if (kept != nullptr)
    *kept = ambiguous;
  return document.render();
}

// The empty list of models makes edited() use the fallback, hence "vindle-code" and not "m1".
TEST(ConfigEdit, AnEmptyDocumentGetsTheWholeConfiguration) {
  EXPECT_EQ(edited("", "/h/ostrel.models.json", {}), R"(model_provider = "ostrel"
model_catalog_json = "/h/ostrel.models.json"
model = "vindle-code"
preferred_auth_method = "apikey"

[model_providers]

[model_providers.ostrel]
name = "ostrel"
base_url = "https://x/api/codex/v1"
wire_api = "responses"
experimental_bearer_token = "sk-1"
requires_openai_auth = false
supports_websockets = false

[features]
skills = true
)");
}

// A key that exists keeps its line and the comment above it, while missing top-level keys go
// before the first table, since after a header they would belong to that table. Our provider table
// is rewritten whole, which drops `custom`, but [features] only gains `skills`.
TEST(ConfigEdit, KeepsTheUsersTextAndReplacesOurProviderInPlace) {
  const std::string user = R"(# my settings
# the model I like
model = "gpt-5" # inline note
approval_policy = "never"

[model_providers.other]
name = "Other"
base_url = "https://other.example/v1"

[model_providers.ostrel]
name = "old"
custom = "dropped"

[profiles.fast]
model = "small"

[mcp_servers.docs]
command = "docs-server"
args = ["--port", "1"]

[features]
web_search = true
)";
  // A replaced value gets the default spacing; the note after the old one goes with it.
  const std::string expected = R"(# my settings
# the model I like
model = "m1"
approval_policy = "never"
model_provider = "ostrel"
model_catalog_json = "/h/ostrel.models.json"
preferred_auth_method = "apikey"

[model_providers.other]
name = "Other"
base_url = "https://other.example/v1"

[model_providers.ostrel]
name = "ostrel"
base_url = "https://x/api/codex/v1"
wire_api = "responses"
experimental_bearer_token = "sk-1"
requires_openai_auth = false
supports_websockets = false

[profiles.fast]
model = "small"

[mcp_servers.docs]
command = "docs-server"
args = ["--port", "1"]

[features]
web_search = true
skills = true
)";
  EXPECT_EQ(edited(user), expected);
  EXPECT_EQ(edited(expected), expected);  // a second apply changes nothing
}

TEST(ConfigEdit, InlineProvidersAndFeaturesOfTheUserStayDefined) {
  // TOML does not let a later [table] header extend an inline table, so adding our entries must
  // not simply append headers. Parsing the result again proves it valid, and the lookups accept
  // whichever form was chosen.
  std::string text = edited(
      "model_providers = { corp = { name = \"c\", base_url = \"https://corp\" } }\n"
      "features = { web_search = true }\n"
      "[profiles.work]\nmodel_provider = \"corp\"\n");
  auto document = parse_toml(text);
  ASSERT_TRUE(document) << message(document.error()) << text;
  EXPECT_EQ(document->get({"model_providers", "corp", "base_url"}),
            toml::Value::of_string("https://corp"))
      << text;
  EXPECT_EQ(document->get({"model_providers", "ostrel", "name"}), toml::Value::of_string("ostrel"));
  EXPECT_EQ(document->get({"features", "web_search"}), toml::Value::of_bool(true)) << text;
  EXPECT_EQ(document->get({"features", "skills"}), toml::Value::of_bool(true)) << text;
  // Any other value still gives way to a table.
  text = edited("features = 3\n");
  // A number cannot hold `skills`, so the user's 3 is replaced and not preserved.
  EXPECT_NE(text.find("[features]\nskills = true\n"), std::string::npos) << text;
}

TEST(ConfigEdit, RemoveOurPartKeepsEveryChangeThatIsNotOurs) {
  // The user's file already has preferred_auth_method = "apikey", the same value we write. The
  // backup shows that it was there before, so it has to survive the removal.
  const std::string before =
      "model = \"gpt-5\"\npreferred_auth_method = \"apikey\"\n[features]\nweb_search = true\n";
  toml::Document backup = parse_toml(before).value();
  // Applied, then Codex trusts a project and the user picks another model.
  std::string applied = edited(before) + "\n[projects.\"/w\"]\ntrust_level = \"trusted\"\n";
  toml::Document document = parse_toml(applied).value();
  // Differs both from our "m1" and from the backup's "gpt-5", so it counts as a later choice: it
  // is neither removed nor set back.
  ASSERT_TRUE(document.set({}, "model", toml::Value::of_string("gpt-5-mini")));
  const std::string text =
      remove_our_part(document, &backup, OwnedValues::give_back_while_ours, ours_m1);
  auto after = parse_toml(text).value();
  EXPECT_EQ(text.find("ostrel"), std::string::npos) << text;
  EXPECT_EQ(after.get({"model"}), toml::Value::of_string("gpt-5-mini"));
  EXPECT_EQ(after.get({"preferred_auth_method"}), toml::Value::of_string("apikey"));
  // The parent table goes as well, since it held nothing but our provider.
  EXPECT_EQ(after.get({"model_providers"}), std::nullopt) << text;
  EXPECT_EQ(after.get({"features", "skills"}), std::nullopt) << text;
  EXPECT_EQ(after.get({"features", "web_search"}), toml::Value::of_bool(true));
  EXPECT_EQ(after.get({"projects", "/w", "trust_level"}), toml::Value::of_string("trusted"));

  // Without a file of the user's, only the trust entry is left.
  toml::Document fresh =
      parse_toml(edited("") + "[projects.x]\ntrust_level = \"trusted\"\n").value();
  // With no backup there is nothing to give back, so our keys go and so do the tables they leave
  // empty.
  EXPECT_EQ(remove_our_part(fresh, nullptr, OwnedValues::give_back_while_ours, ours_m1),
            "[projects.x]\ntrust_level = \"trusted\"\n");
}

TEST(ConfigEdit, CatalogPathsAreQuotedSafely) {
  EXPECT_NE(edited("", "C:\\Users\\a\"b\\ostrel.models.json")
                .find(R"(model_catalog_json = "C:\\Users\\a\"b\\ostrel.models.json")"),
            std::string::npos);
  // The literal is split because a hex escape takes every hex digit that follows: "\x01b" would be
  // the single character 0x1b, not 0x01 and a "b".
  std::string with_control = edited("",
                                    "/h/a\x01"
                                    "b/ostrel.models.json");
  EXPECT_NE(with_control.find(R"(model_catalog_json = "/h/a\u0001b/ostrel.models.json")"),
            std::string::npos)
      << with_control;
  // Reading the value back gives the original character, so the escape changes only the spelling
  // in the file.
  EXPECT_EQ(parse_toml(with_control).value().get({"model_catalog_json"}),
            toml::Value::of_string("/h/a\x01"
                                   "b/ostrel.models.json"));
}

TEST(ConfigEdit, WithoutARecordOnlyWhatIsRecognisablyOursGoes) {
  // Apply overwrites "openai" with "ostrel". Without a backup the old provider cannot be given
  // back, so the line just disappears.
  const std::string applied =
      edited("model_provider = \"openai\"\n[model_providers.keep]\nname = \"k\"\n");
  std::vector<std::string> kept;
  const std::string stripped = removed(applied, {}, &kept);
  // Our provider and pointer go; `model`, `preferred_auth_method` and the skills switch
  // may be the user's: they stay, and are named.
  EXPECT_EQ(stripped.find("ostrel"), std::string::npos) << stripped;
  EXPECT_TRUE(stripped.starts_with("model = \"m1\"\npreferred_auth_method = \"apikey\"\n"))
      << stripped;
  EXPECT_TRUE(stripped.ends_with("[features]\nskills = true\n")) << stripped;
  // The comparison is exact, so the order of the names counts too.
  EXPECT_EQ(kept, (std::vector<std::string>{"model", "preferred_auth_method", "features.skills"}));
  // A model of our catalog is ours.
  EXPECT_EQ(removed(applied, Clues{{"m1"}}, &kept).find("model ="), std::string::npos);
  // With "m1" known from the catalog, `model` is removed and no longer reported as ambiguous.
  EXPECT_EQ(kept, (std::vector<std::string>{"preferred_auth_method", "features.skills"}));
  // A provider the user chose stays.
  EXPECT_EQ(removed("model_provider = 'azure'  # mine\n"), "model_provider = 'azure'  # mine\n");
}

TEST(ConfigEdit, CatalogPointersThatAreNotOursStay) {
  // The name is matched without regard to case, and a document left with no settings renders as
  // empty text.
  EXPECT_EQ(removed("model_catalog_json = \"/x/OSTREL.MODELS.JSON\"\n"), "");
  EXPECT_EQ(removed("model_catalog_json = \"/x/mine.json\"\n"),
            "model_catalog_json = \"/x/mine.json\"\n");
  // A value of another type is no path, so it stays, as does a table of the same name below.
  EXPECT_EQ(removed("model_catalog_json = 3\n"), "model_catalog_json = 3\n");
  EXPECT_EQ(removed("[model_catalog_json]\na = 1\n"), "[model_catalog_json]\na = 1\n");
  // An inline table stays as written, even with an entry named `ostrel`.
  EXPECT_EQ(removed("model_providers = { ostrel = {} }\n"), "model_providers = { ostrel = {} }\n");
}

TEST(ConfigEdit, CurrentModelProviderIsOnlyAString) {
  EXPECT_EQ(current_model_provider(parse_toml("model_provider = \"x\"").value()), "x");
  // A value of the wrong type is treated like a missing key, not as an error.
  EXPECT_EQ(current_model_provider(parse_toml("model_provider = 3").value()), std::nullopt);
  EXPECT_EQ(current_model_provider(toml::Document()), std::nullopt);
}

TEST(ConfigEdit, ParseErrorsCarryTheEditorsMessage) {
  auto document = parse_toml("a = \n");
  ASSERT_FALSE(document);
  EXPECT_EQ(document.error().code, Code::config_unparsable);
  EXPECT_NE(document.error().detail.find("line 1"), std::string::npos) << document.error().detail;
}

TEST(CatalogPointer, OnlyTheFileNameCounts) {
  struct Case {
    std::string text;
    bool ours;
  };
  // The second path is ours only after the spaces, the double quotes and then the single quotes
  // are taken off, backslashes are read as separators and case is ignored. A trailing "/./"
  // changes nothing, but "/.." leads back to "/a", so the last path is not ours. A longer name
  // such as one ending in ".bak" does not match either.
  const Case cases[] = {
      {"/home/u/.codex/ostrel.models.json", true},
      {"  \"'C:\\Users\\u\\OSTREL-Model-Catalog.json'\"  ", true},
      {"relative/ostrel.models.json/./", true},
      {"/elsewhere/ostrel.models.json.bak", false},
      {"/x/other.json", false},
      {"", false},
      {"/", false},
      {"/a/ostrel.models.json/..", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_our_catalog_path(c.text), c.ours) << c.text;
}

}  // namespace
}  // namespace ostrel::codex_config
