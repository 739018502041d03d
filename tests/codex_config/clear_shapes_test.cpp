// Apply, an edit of Codex's own, then clear, over every shape a user's config.toml
// takes: nothing may crash, every value that is not ours stays while applied, and
// clear gives back the user's bytes, or, after the edit, the user's data with the
// edit kept.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "codex_config/errors.h"
#include "codex_config/file_names.h"
#include "codex_config/operations.h"
#include "support/temp_home.h"
#include "toml/document.h"
#include "toml/errors.h"

namespace ostrel::codex_config {
namespace {

// Rows leave out `linked` when the config is an ordinary file. The name is used in failure
// messages.
struct Shape {
  const char* name;
  std::optional<std::string> config;  // nothing: no file
  bool linked = false;                // config.toml is a link to a file elsewhere
};

// The user already sets model and model_provider, two keys apply may write, so clear has to
// restore their values along with the trailing comment after one of them.
const std::string realistic = R"(# Codex settings
model = "gpt-5-codex"  # favourite
model_provider = "azure"

[model_providers.azure]
name = "Azure"
base_url = "https://example.openai.azure.com/openai"
query_params = { api-version = "2025-04-01-preview" }

[profiles.fast]
model_provider = "azure"

[projects."/home/u/old"]
trust_level = "trusted"

[mcp_servers.files]
command = "npx"
args = ["-y", "files-server"]
)";

// ClearGrowth refers to the realistic shape as shapes[3], so new shapes belong after it.
const std::vector<Shape> shapes{
    {"no file", std::nullopt},
    {"blank", " \n\n"},
    {"comments only", "# my settings\n# none yet\n"},
    {"realistic", realistic},
    {"features.skills table", "[features.skills]\nenabled = false\n"},
    {"features.skills sub-table", "[features.skills.x]\npath = \"/p\"\n"},
    {"features.skills array of tables", "[[features.skills]]\nname = \"a\"\n[[features.skills]]\n"},
    {"inline providers and features",
     "model_provider = \"corp\"\n"
     "model_providers = { corp = { name = \"c\", base_url = \"https://corp\" } }\n"
     "features = { web_search = true }\n[profiles.p]\nmodel_provider = \"corp\"\n"},
    {"dotted keys",
     "model_providers.corp.name = \"c\"\nfeatures.web_search = true\nmodel = \"m\"\n"},
    {"tables out of order",
     "[model_providers.b]\nname = \"b\"\n[profiles.x]\nmodel = \"m\"\n[model_providers.a]\n"
     "name = \"a\"\n[features]\nskills = false\n"},
    {"CRLF", "model = \"gpt-5\"\r\n\r\n[features]\r\nweb_search = true\r\n"},
    {"byte order mark", "\xEF\xBB\xBFmodel = \"gpt-5\"\n[model_providers.x]\nname = \"x\"\n"},
    {"linked file", realistic, true},
};

// The key is present but null. Clear must bring that null back and not drop the member, and the
// odd spacing shows whether the original bytes return.
const std::string user_auth = "{\"tokens\": {\"id_token\": \"t\"}, \"OPENAI_API_KEY\": null}";
// Begins with a newline and a table header, so it can be added to the end of a shape without
// falling into the shape's last table.
const std::string trust_entry = "\n[projects.\"/home/u/work\"]\ntrust_level = \"trusted\"\n";

// Equal as TOML data, whatever the order of table members.
bool same(const toml::Value& a, const toml::Value& b) {
  // Equal types are settled first, which makes it valid to dereference b's array and table below
  // without a check.
  if (a.type() != b.type())
    return false;
  if (const toml::Array* items = a.get_if<toml::Array>()) {
    const toml::Array& others = *b.get_if<toml::Array>();
    if (items->size() != others.size())
      return false;
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (!same((*items)[i], others[i]))
        return false;
    }
    return true;
  }
  const toml::Table* members = a.get_if<toml::Table>();
  if (members == nullptr)
    return a == b;
  // Keys are unique within a table. With equal sizes, finding each member of a in b therefore also
  // rules out extra members in b.
  if (members->size() != b.get_if<toml::Table>()->size())
    return false;
  for (const toml::Member& member : *members) {
    const toml::Value* other = b.find(member.key);
    if (other == nullptr || !same(member.value, *other))
      return false;
  }
  return true;
}

// No file counts as an empty table. Text that does not parse records a failure and then counts as
// empty too, so the comparison still runs.
toml::Value data_of(const std::optional<std::string>& text) {
  if (!text)
    return toml::Value::of_table({});
  auto document = toml::Document::parse(*text);
  EXPECT_TRUE(document) << document.error();
  return document ? *document->get({}) : toml::Value::of_table({});
}

// What apply writes, whatever the user had there.
bool is_ours(const std::vector<std::string>& path) {
  // An entry covers everything below it: features.skills.enabled is ours, features.web_search is
  // not. Keys are compared whole, so "model" does not cover model_providers.corp.
  static const std::vector<std::vector<std::string>> ours{
      {"model_provider"},        {"model_catalog_json"},        {"model"},
      {"preferred_auth_method"}, {"model_providers", "ostrel"}, {"features", "skills"}};
  for (const auto& prefix : ours) {
    // The size test must come first, because std::equal reads as many elements from path as the
    // prefix has.
    if (path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin()))
      return true;
  }
  return false;
}

// Every value of `user` that is not ours is in `applied`, the same.
void expect_kept(const toml::Value& user, const toml::Value& applied,
                 std::vector<std::string>& path, const std::string& shape) {
  for (const toml::Member& member : *user.get_if<toml::Table>()) {
    path.push_back(member.key);
    const toml::Value* there = applied.find(member.key);
    // Whatever lies under a key of ours is skipped, as apply may replace or remove it.
    if (!is_ours(path)) {
      std::string where;
      for (const auto& key : path)
        where += "." + key;
      if (there == nullptr) {
        ADD_FAILURE() << shape << ": " << where << " is gone while applied";
      } else if (member.value.type() == toml::Type::table) {
        // Tables are walked member by member instead of compared whole, because apply adds its own
        // keys to tables such as model_providers and features. Extra members in `applied` are
        // therefore accepted.
        expect_kept(member.value, *there, path, shape);
      } else {
        EXPECT_TRUE(same(member.value, *there))
            << shape << ": " << where << " changed while applied";
      }
    }
    // Runs for skipped members too, so the path is the caller's again when the loop ends.
    path.pop_back();
  }
}

class ClearShapes : public ostrel::testing::TempHome {};

TEST_F(ClearShapes, ApplyEditClearKeepsEverythingThatIsNotOurs) {
  const std::filesystem::path config = home / config_file;
  const std::filesystem::path auth = home / auth_file;
  for (const Shape& shape : shapes) {
    for (bool codex_edits : {false, true}) {
      SCOPED_TRACE(std::string(shape.name) + (codex_edits ? ", edited by Codex" : ""));
      // The whole root goes, not just home, because a linked config keeps its real file in
      // root/dotfiles.
      std::filesystem::remove_all(root);
      std::filesystem::create_directories(home);
      // `target` is the real file and `config` is the path in home. They differ for a linked
      // shape, where edits and byte checks use the target.
      const std::filesystem::path target =
          shape.linked ? root / "dotfiles" / "config.toml" : config;
      if (shape.config) {
        put(target, *shape.config);
        if (shape.linked)
          std::filesystem::create_symlink(target, config);
        // The shape without a config gets no auth file either, so it starts from an empty home.
        put(auth, user_auth);
      }

      auto applied = apply_codex_config("sk-test", "https://svc.example", {});
      ASSERT_TRUE(applied) << message(applied.error());
      ASSERT_TRUE(applied->applied);
      std::vector<std::string> path;
      expect_kept(data_of(shape.config), data_of(bytes_of(config)), path, shape.name);

      if (codex_edits) {
        // Appending to the target leaves a link in home untouched, and the stream closes at the
        // end of the statement, before clear reads the file.
        std::ofstream(target, std::ios::app | std::ios::binary) << trust_entry;
        auto credentials = nlohmann::json::parse(*bytes_of(auth));
        // Adding a member and writing the file anew changes its bytes, so the edited run compares
        // credentials as JSON.
        credentials["last_refresh"] = "2026-12-01";
        put(auth, credentials.dump(2));
      }
      auto cleared = clear_codex_config();
      ASSERT_TRUE(cleared) << message(cleared.error());
      EXPECT_FALSE(cleared->has_backup);
      // Apply and clear have to write through a link. Replacing it with a regular file would cut
      // the user's config off from its real location.
      EXPECT_EQ(std::filesystem::is_symlink(config), shape.linked);

      if (!codex_edits) {
        // Both sides are optional, so for the shape without a file this requires that no file is
        // left behind.
        EXPECT_EQ(bytes_of(target), shape.config);
        EXPECT_EQ(bytes_of(auth), shape.config ? std::optional(user_auth) : std::nullopt);
      } else {
        const std::string expected_text = shape.config.value_or("") + trust_entry;
        EXPECT_TRUE(same(data_of(bytes_of(target)), data_of(expected_text)))
            << "after clear:\n"
            << bytes_of(target).value_or("(none)");
        // Where the user had no auth file, nothing but the added last_refresh may remain.
        nlohmann::json expected_auth =
            shape.config ? nlohmann::json::parse(user_auth) : nlohmann::json::object();
        expected_auth["last_refresh"] = "2026-12-01";
        // A missing file is read as JSON null, which fails the comparison instead of making the
        // parser throw.
        EXPECT_EQ(nlohmann::json::parse(bytes_of(auth).value_or("null")), expected_auth);
      }
      EXPECT_FALSE(std::filesystem::exists(home / state_file));
      EXPECT_FALSE(std::filesystem::exists(home / catalog_file));
    }
  }
}

// What Codex or the user does between an apply and the next clear; `cycle` makes each
// cycle's addition its own. Gives the edited text, or nothing when the edit does not
// apply to this text (no key of the user's to change).
using Edit = std::optional<std::string> (*)(const std::string& text, int cycle,
                                            const std::string& original);

// Puts one blank line before the table whether or not the text ends in a newline: "a = 1" gains
// two newlines, "a = 1\n" gains one. Empty text gets none, so the file does not start with a blank
// line.
std::string appended(const std::string& text, const std::string& table) {
  if (text.empty())
    return table;
  return text + (text.ends_with('\n') ? "\n" : "\n\n") + table;
}

// Gives nothing when the text does not parse or the key cannot be set, which run() takes as an
// edit that does not apply.
std::optional<std::string> set_top_level(const std::string& text, const char* key,
                                         std::string value) {
  auto document = toml::Document::parse(text);
  if (!document || !document->set({}, key, toml::Value::of_string(std::move(value))))
    return std::nullopt;
  return document->render();
}

struct EditCase {
  const char* name;
  Edit edit;
  bool owned;  // it changes a key we own: clear gives the user's value back
};

// ClearGrowth picks the first two entries by index, so "nothing" and the trust entry must stay in
// front.
const std::vector<EditCase> edits{
    {"nothing",
     [](const std::string& text, int, const std::string&) { return std::optional(text); }, false},
    {"trust entry appended",
     [](const std::string& text, int cycle, const std::string&) {
       // The cycle number keeps the headers apart. The same header twice would define one table
       // two times, which TOML does not allow.
       return std::optional(appended(text, "[projects.\"/home/u/new" + std::to_string(cycle) +
                                               "\"]\ntrust_level = \"trusted\"\n"));
     },
     false},
    {"MCP server appended",
     [](const std::string& text, int cycle, const std::string&) {
       return std::optional(appended(text, "[mcp_servers.tool" + std::to_string(cycle) +
                                               "]\ncommand = \"npx\"\nargs = [\"tool\"]\n"));
     },
     false},
    {"a key of the user's changed in place",
     [](const std::string& text, int cycle,
        const std::string& original) -> std::optional<std::string> {
       // A whole line of the user's that sets a key we do not own.
       for (std::string_view line : {"web_search = true", "approval_policy = \"never\"",
                                     "name = \"x\"", "trust_level = \"trusted\""}) {
         // The leading newline ties the match to the start of a line, so a dotted key such as
         // features.web_search = true is not taken for web_search = true.
         const std::string whole = "\n" + std::string(line);
         const std::size_t in_original = original.find(whole);
         const std::size_t at = text.find(whole);
         // The line must also be in the user's own text, so a line that apply added is not edited
         // by mistake. Once a value reads "edited-1" the line no longer matches, and a later cycle
         // moves on to another line or gives nothing.
         if (in_original == std::string::npos || at == std::string::npos)
           continue;
         std::string out = text;
         // Replaces the value alone. In "\nweb_search = true", 18 characters found at 10, " = "
         // sits at 21, so the value starts at 24 and its length is 10 + 18 - 21 - 3 = 4.
         const std::size_t eq = out.find(" = ", at);
         out.replace(eq + 3, at + whole.size() - eq - 3,
                     "\"edited-" + std::to_string(cycle) + "\"");
         return out;
       }
       return std::nullopt;
     },
     false},
    {"a comment added on top",
     [](const std::string& text, int cycle, const std::string&) {
       // A byte order mark is valid just at the very start of a file, so the comment goes in after
       // its three bytes.
       const std::size_t bom = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
       std::string out = text;
       out.insert(bom, "# note " + std::to_string(cycle) + "\n");
       return std::optional(out);
     },
     false},
    {"model changed by Codex's picker",
     [](const std::string& text, int cycle, const std::string&) {
       return set_top_level(text, "model", "svc-model-" + std::to_string(cycle));
     },
     true},
    {"model_provider switched back by the user",
     [](const std::string& text, int, const std::string& original) {
       // Takes the provider from the user's own text, or "openai" if that text names none or does
       // not parse.
       std::optional<std::string> provider;
       if (auto document = toml::Document::parse(original)) {
         if (auto value = document->get({"model_provider"}); value && value->get_if<std::string>())
           provider = *value->get_if<std::string>();
       }
       return set_top_level(text, "model_provider", provider.value_or("openai"));
     },
     true},
};

enum class Between { nothing, apply, install };

class ClearCycles : public ostrel::testing::TempHomeOf<::testing::TestWithParam<std::size_t>> {
 protected:
  // Cycles of apply → edit → (apply or install again) → clear, each compared with the
  // user's text with the same edit made: clear gives back what the user would have
  // had without us, byte for byte, however often they sign in and out.
  void run(const Shape& shape, const EditCase& edit, Between between, int cycles) {
    const std::filesystem::path config = home / config_file;
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(home);
    const std::filesystem::path target = shape.linked ? root / "dotfiles" / "config.toml" : config;
    const std::string auth_text = "{\"tokens\": {\"id_token\": \"t\"}}";
    if (shape.config) {
      put(target, *shape.config);
      if (shape.linked)
        std::filesystem::create_symlink(target, config);
    }
    put(home / auth_file, auth_text);
    // Holds the user's text with the edits made so far and is carried from cycle to cycle, so
    // anything left behind by one clear shows up in the comparison.
    std::optional<std::string> expected = shape.config;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
      SCOPED_TRACE("cycle " + std::to_string(cycle));
      const std::vector<CodexCatalogModelInput> models{{"svc-a", {}, {}, {}, {}}};
      auto applied = apply_codex_config("sk-test", "https://svc.example", models);
      ASSERT_TRUE(applied) << message(applied.error());
      auto edited = edit.edit(bytes_of(target).value_or(""), cycle, expected.value_or(""));
      // Returns with our config still applied, which is harmless because the next run wipes the
      // root first.
      if (!edited)
        return;  // nothing of the user's to edit in this shape
      put(target, *edited);
      if (between == Between::apply) {
        ASSERT_TRUE(apply_codex_config("sk-test", "https://svc.example", models));
      } else if (between == Between::install) {
        ASSERT_TRUE(install_codex_config());
      }
      auto cleared = clear_codex_config();
      ASSERT_TRUE(cleared) << message(cleared.error());
      // An edit to a key of ours is undone by clear, so the expected text stays as it was. Other
      // edits are repeated on the text that never held our keys, and clear must arrive at the same
      // bytes.
      if (!edit.owned) {
        std::optional<std::string> oracle =
            edit.edit(expected.value_or(""), cycle, expected.value_or(""));
        // The "nothing" edit turns a missing file into empty text. Resetting it makes the check
        // ask for no file instead of an empty one.
        if (oracle && !expected && oracle->empty())
          oracle.reset();
        expected = oracle;
      }
      // This has to stop the run, since each cycle starts from the text the previous one left.
      ASSERT_EQ(bytes_of(target), expected);
      ASSERT_EQ(bytes_of(home / auth_file), auth_text);
    }
  }
};

TEST_P(ClearCycles, ClearGivesBackTheUsersTextWithEveryChangeMadeSince) {
  // The parameter is an index into shapes, not a shape itself.
  const Shape& shape = shapes[GetParam()];
  for (const EditCase& edit : edits) {
    for (Between between : {Between::nothing, Between::apply, Between::install}) {
      SCOPED_TRACE(std::string(shape.name) + " / " + edit.name + " / " +
                   (between == Between::nothing ? "no re-apply"
                    : between == Between::apply ? "applied again"
                                                : "installed again"));
      run(shape, edit, between, 3);
      // A failed ASSERT in run() returns from run() alone, so this keeps the remaining
      // combinations from repeating the failure.
      if (HasFatalFailure())
        return;
    }
  }
}

// The end of the range is exclusive, so the indexes run from 0 to shapes.size() - 1.
INSTANTIATE_TEST_SUITE_P(Shapes, ClearCycles, ::testing::Range<std::size_t>(0, shapes.size()));

// Deriving gives access to run() without repeating the cycle tests, because test cases belong to
// the suite name they were declared with. The parameter is an index into edits here.
class ClearGrowth : public ClearCycles {};

TEST_P(ClearGrowth, TheFileNeverGrows) {
  // Runs twenty cycles on the realistic shape, with a second apply in each. The bytes are compared
  // in every cycle, so one stray blank line already fails, and with the trust entry the file may
  // gain just the table the edit adds.
  run(shapes[3], edits[GetParam()], Between::apply, 20);
}

INSTANTIATE_TEST_SUITE_P(NoEditAndATrustEntryEachTime, ClearGrowth, ::testing::Values(0, 1));

}  // namespace
}  // namespace ostrel::codex_config
