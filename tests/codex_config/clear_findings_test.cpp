// Clear after the edits that Codex and users really make between an apply and a
// clear, each judged by what the user's files hold afterwards as TOML data and JSON
// members: nothing of the user's moves to another table or goes missing, nothing of
// ours stays.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>

#include "codex_config/errors.h"
#include "codex_config/file_names.h"
#include "codex_config/operations.h"
#include "codex_config/state.h"
#include "fs/pending_file.h"
#include "support/temp_home.h"
#include "toml/document.h"
#include "toml/errors.h"

namespace ostrel::codex_config {
namespace {

using Path = std::filesystem::path;

// The rows below are aggregates filled by position, so the order of these fields must not change.
struct Finding {
  const char* name;
  std::optional<std::string> config;  // the user's file before the first apply
  std::optional<std::string> auth;
  std::function<void(const Path& home)> edit;                     // what happens while applied
  bool reapply;                                                   // a signed-in start in between
  // Nothing here compares as an empty table, so both a missing file and an empty one satisfy it.
  std::optional<std::string> expected_config;                     // compared as TOML data
  // Nothing here means that the auth file must be exactly as `auth` gave it: the same bytes, or
  // absent if there was none.
  std::optional<std::string> expected_auth;                       // compared as JSON
  // Gets an empty string when clear leaves no config file.
  std::function<void(const std::string& config)> also = nullptr;  // exact text checks
};

// Binary mode keeps line endings as they are. A file that cannot be opened reads as an empty
// string.
std::string read(const Path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so the file is closed and its content written out by the end of the
// statement, before an edit or clear reads it again.
void write(const Path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Inserts `line` after the first line that is `after`.
std::function<void(const Path&)> insert_after(std::string after, std::string line) {
  // The strings are captured by value because the callable is kept in the findings table long
  // after this function returns.
  return [after, line](const Path& home) {
    std::string text = read(home / config_file);
    const std::size_t at = text.find(after + "\n");
    // A failed ASSERT leaves just this lambda. The test body checks HasFatalFailure after the edit
    // to stop there as well.
    ASSERT_NE(at, std::string::npos) << text;
    // The offset steps past the matched text and its newline: "skills = true" has 13 characters,
    // so the new line goes in 14 after the match.
    text.insert(at + after.size() + 1, line + "\n");
    write(home / config_file, text);
  };
}

std::function<void(const Path&)> replace_line(std::string from, std::string to) {
  return [from, to](const Path& home) {
    std::string text = read(home / config_file);
    // Matches raw text, not whole lines. `from` may therefore include the newline, which is how
    // one row deletes a line completely, and the first occurrence in the file is the one replaced.
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, from.size(), to);
    write(home / config_file, text);
  };
}

std::function<void(const Path&)> both(std::function<void(const Path&)> first,
                                      std::function<void(const Path&)> second) {
  // The second edit runs even if an assertion in the first one failed, since that failure ends the
  // first callable alone.
  return [first, second](const Path& home) {
    first(home);
    second(home);
  };
}

// Has to be defined before the findings table, which copies it while it is initialised: globals of
// one source file are initialised from top to bottom.
const std::string docs_last = "model = \"gpt-5\"\n\n[mcp_servers.docs]\ncommand = \"npx\"\n";
// With a features table of the user's, our provider table is the file's last.
const std::string provider_last =
    "model = \"gpt-5\"\n\n[features]\nweb_search = true\n\n[mcp_servers.docs]\ncommand = \"npx\"\n";

const std::vector<Finding> findings{
    {"a flag Codex adds to our features table stays a feature", "model = \"gpt-5\"\n", std::nullopt,
     insert_after("skills = true", "web_search_request = true"), false,
     "model = \"gpt-5\"\n[features]\nweb_search_request = true\n", std::nullopt},
    {"the same, after a user's table, with a re-apply in between", docs_last, std::nullopt,
     insert_after("skills = true", "web_search_request = true"), true,
     docs_last + "[features]\nweb_search_request = true\n", std::nullopt},
    {"a key added inside our provider table, the last table, goes with it", provider_last,
     std::nullopt,
     [](const Path& home) {
       // The text goes at the very end of the file, so it belongs to whichever table comes last.
       // Here that is our provider table, and the expected result is the user's file without the
       // new key.
       write(home / config_file, read(home / config_file) + "request_max_retries = 4\n");
     },
     false, provider_last, std::nullopt},
    {"the user's own API key stays", std::nullopt, std::nullopt,
     [](const Path& home) { write(home / auth_file, R"({"OPENAI_API_KEY": "sk-user-new"})"); },
     false, std::nullopt, R"({"OPENAI_API_KEY": "sk-user-new"})"},
    {"a Codex sign-in's tokens beside our key stay, our key goes", std::nullopt,
     "{\"tokens\": {\"id_token\": \"t\"}}",
     [](const Path& home) {
       // Changes the token inside the file that apply wrote, leaving its other members alone.
       // Clear then has to separate our key from a file that matches neither the user's original
       // nor what apply wrote.
       auto auth = nlohmann::json::parse(read(home / auth_file));
       auth["tokens"]["id_token"] = "t2";
       write(home / auth_file, auth.dump());
     },
     false, std::nullopt, "{\"tokens\": {\"id_token\": \"t2\"}}"},
    {"a recorded text that does not match its hash is not trusted", "model = \"gpt-5\"\n",
     std::nullopt,
     [](const Path& home) {
       auto state = decode_state(read(home / state_file)).value();
       // Decoding already drops such texts: the forged one is put in by hand.
       auto json = nlohmann::ordered_json::parse(encode_state(state));
       // The braces make an array of one text. That text is the user's original config, without
       // anything of ours in it.
       json["configWrittenTexts"] = {"model = \"gpt-5\"\n"};
       write(home / state_file, json.dump(2));
       // The added table makes the file differ from what apply wrote, and it must survive although
       // no recorded text contains it.
       write(home / config_file,
             read(home / config_file) + "\n[projects.\"/w\"]\ntrust_level = \"trusted\"\n");
     },
     false, "model = \"gpt-5\"\n[projects.\"/w\"]\ntrust_level = \"trusted\"\n", std::nullopt},
    {"an owned line deleted by hand brings the user's value back",
     "model_provider = \"corp\"\n\n[model_providers.corp]\nname = \"c\"\n", std::nullopt,
     replace_line("model_provider = \"ostrel\"\n", ""), false,
     "model_provider = \"corp\"\n\n[model_providers.corp]\nname = \"c\"\n", std::nullopt},
    {"the user's own provider table of our name comes back after a conflict",
     "model_provider = \"ostrel\"\n\n[model_providers.ostrel]\nname = \"my old relay\"\n"
     "base_url = \"https://old.example\"\n\n[tui]\nx = 1\n",
     std::nullopt,
     both(replace_line("wire_api = \"responses\"", "wire_api = \"chat\""),
          replace_line("x = 1", "x = 2")),
     false,
     "model_provider = \"ostrel\"\n[model_providers.ostrel]\nname = \"my old relay\"\n"
     "base_url = \"https://old.example\"\n[tui]\nx = 2\n",
     std::nullopt},
    {"inline tables come back inline after a conflict",
     "model_providers = { corp = { name = \"c\" } }\nfeatures = { web_search = true }\n\n"
     "[tui]\nx = 1\n",
     std::nullopt,
     both(replace_line("wire_api = \"responses\"", "wire_api = \"chat\""),
          replace_line("x = 1", "x = 2")),
     false,
     "model_providers = { corp = { name = \"c\" } }\nfeatures = { web_search = true }\n"
     "[tui]\nx = 2\n",
     std::nullopt,
     [](const std::string& config) {
       // As TOML data an inline table equals the same table under a header, so a search of the
       // text is what shows that the inline form came back.
       EXPECT_NE(config.find("model_providers = { corp = { name = \"c\" } }"), std::string::npos)
           << config;
       EXPECT_NE(config.find("features = { web_search = true }"), std::string::npos) << config;
       EXPECT_EQ(config.find("[model_providers"), std::string::npos) << config;
     }},
    {"Codex rewrote our tables inline", "model = \"gpt-5\"\n", std::nullopt,
     [](const Path& home) {
       // The provider tables are copied into a value of their own before they are removed, so that
       // they can be set again under the same key as an inline table.
       auto document = toml::Document::parse(read(home / config_file)).value();
       const toml::Value provider = *document.get({"model_providers"});
       ASSERT_TRUE(document.remove({}, "model_providers"));
       ASSERT_TRUE(document.remove({}, "features"));
       ASSERT_TRUE(document.set({}, "model_providers", provider));
       // Our skills flag now shares one inline table with a flag of Codex's. Clear has to take out
       // skills alone and leave { web_search_request = true }.
       ASSERT_TRUE(document.set(
           {}, "features",
           toml::Value::of_table({{"skills", toml::Value::of_bool(true)},
                                  {"web_search_request", toml::Value::of_bool(true)}})));
       write(home / config_file, document.render());
     },
     false, "model = \"gpt-5\"\nfeatures = { web_search_request = true }\n", std::nullopt},
};

class ClearFindings : public ostrel::testing::TempHomeOf<::testing::TestWithParam<Finding>> {};

// Both a missing file and a text that does not parse give an empty table. The second also records
// a failure that is not fatal, so the caller's comparison still runs and prints its own message.
toml::Value data_of(const std::optional<std::string>& text) {
  if (!text)
    return toml::Value::of_table({});
  auto document = toml::Document::parse(*text);
  EXPECT_TRUE(document) << document.error() << "\n" << *text;
  return document ? *document->get({}) : toml::Value::of_table({});
}

TEST_P(ClearFindings, ClearKeepsEveryKeyOfTheUsersInItsPlace) {
  const Finding& finding = GetParam();
  // Some rows have neither a config nor an auth file, so nothing else here would create the folder
  // before apply runs.
  std::filesystem::create_directories(home);
  if (finding.config)
    put(home / config_file, *finding.config);
  if (finding.auth)
    put(home / auth_file, *finding.auth);
  const std::vector<CodexCatalogModelInput> models{{"svc-a", {}, {}, {}, {}}};
  ASSERT_TRUE(apply_codex_config("sk-test", "https://svc.example", models));
  finding.edit(home);
  // An ASSERT inside the edit returns from the edit alone. Without this check, clear would run on
  // a file that was never edited.
  ASSERT_FALSE(HasFatalFailure());
  // The same key, address and models are applied again, so the second apply has to build on its
  // own earlier output plus the edit.
  if (finding.reapply) {
    auto again = apply_codex_config("sk-test", "https://svc.example", models);
    ASSERT_TRUE(again) << message(again.error());
  }
  auto cleared = clear_codex_config();
  ASSERT_TRUE(cleared) << message(cleared.error());
  const std::optional<std::string> config = bytes_of(home / config_file);
  EXPECT_TRUE(toml::same_data(data_of(config), data_of(finding.expected_config)))
      << "after clear:\n"
      << config.value_or("(none)");
  if (finding.also)
    finding.also(config.value_or(""));
  const std::optional<std::string> auth = bytes_of(home / auth_file);
  if (finding.expected_auth) {
    ASSERT_TRUE(auth);
    EXPECT_EQ(nlohmann::json::parse(*auth), nlohmann::json::parse(*finding.expected_auth));
  } else {
    // Comparing the optionals covers both cases: the original bytes are back, or there was no file
    // and there is none now.
    EXPECT_EQ(auth, finding.auth);
  }
}

INSTANTIATE_TEST_SUITE_P(Findings, ClearFindings, ::testing::ValuesIn(findings),
                         [](const ::testing::TestParamInfo<Finding>& info) {
                           // Test names may not contain spaces, so the row's index stands in for
                           // its description. It counts from 0, which makes row0 the first entry
                           // in findings.
                           return "row" + std::to_string(info.index);
                         });

class ClearHome : public ostrel::testing::TempHome {};

// Codex writes config.toml (by rename, as it does) after clear read it and before
// clear's own write: clear decides again from Codex's file, and Codex's table stays.
TEST_F(ClearHome, AWriteOfCodexsBetweenReadAndWriteIsNeverLost) {
  for (const char* operation : {"clear", "apply"}) {
    SCOPED_TRACE(operation);
    // The second round must not start from the files the first one left.
    std::filesystem::remove_all(home);
    put(home / config_file, "model = \"gpt-5\"\n");
    ASSERT_TRUE(apply_codex_config("sk-test", "https://svc.example", {}));
    put(home / config_file, bytes_of(home / config_file).value() + "[tui]\nx = 1\n");
    const std::string codex_table = "\n[projects.\"/raced\"]\ntrust_level = \"trusted\"\n";
    // Counts the hook's calls for config.toml. The first call slips in the competing write and
    // raises it to 1; the retry's call raises it to 2 and returns at once. A total of 2 therefore
    // means one refused attempt and one that went through.
    int raced = 0;
    fs::before_checked_replace_hook() = [&](const Path& target) {
      // The name is tested first, so replacing another file neither counts nor triggers the race.
      if (target.filename() != config_file || raced++ > 0)
        return;
      // The new content goes to a neighbouring file that is renamed over the target, so the target
      // changes in one step and is never half written.
      const Path fresh = home / "codex-write.tmp";
      put(fresh, bytes_of(target).value() + codex_table);
      std::filesystem::rename(fresh, target);
    };
    auto result = std::string(operation) == "clear"
                      ? clear_codex_config()
                      : apply_codex_config("sk-second", "https://svc.example", {});
    // The hook is global and its lambda refers to locals of this round. It is reset before the
    // next assertion, because a failing ASSERT would return and leave the hook pointing at dead
    // variables.
    fs::before_checked_replace_hook() = nullptr;
    ASSERT_TRUE(result) << message(result.error());
    EXPECT_EQ(raced, 2) << "the write was not retried";
    // Apply leaves our keys in place, so they are cleared here and both operations can be held
    // against the same expected data.
    if (std::string(operation) == "apply") {
      ASSERT_TRUE(clear_codex_config());
    }
    EXPECT_TRUE(toml::same_data(data_of(bytes_of(home / config_file)),
                                data_of("model = \"gpt-5\"\n[tui]\nx = 1\n" + codex_table)))
        << bytes_of(home / config_file).value_or("(none)");
  }
}

TEST_F(ClearHome, ClearWithTheStateDeletedTakesOurPartOutAndSaysSo) {
  ASSERT_TRUE(apply_codex_config("sk-test", "https://svc.example", {{"svc-a", {}, {}, {}, {}}}));
  std::filesystem::remove(home / state_file);
  auto cleared = clear_codex_config();
  // An error is the wanted outcome: clear has done its work, and the code reports that it did so
  // without a state file.
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.error().error.code, Code::cleared_without_state) << message(cleared.error());
  const std::string config = bytes_of(home / config_file).value_or("");
  for (const char* ours : {"ostrel", "svc-a", "sk-test"})
    EXPECT_EQ(config.find(ours), std::string::npos) << config;
  // There was no auth file before apply, so none may remain, not even an empty object.
  EXPECT_FALSE(std::filesystem::exists(home / auth_file)) << bytes_of(home / auth_file).value();
  // Nothing left of ours: a second clear is quiet.
  EXPECT_TRUE(clear_codex_config());
}

TEST_F(ClearHome, SmallThingsTheUserHadStay) {
  // A config.toml of blank lines comes back as it was.
  put(home / config_file, " \n\n");
  ASSERT_TRUE(apply_codex_config("sk", "https://svc.example", {}));
  ASSERT_TRUE(clear_codex_config());
  // The comparison is by bytes, because a blank file and a missing one are the same as TOML data.
  EXPECT_EQ(bytes_of(home / config_file), " \n\n");
  // An empty skills folder of the user's stays; one we made goes.
  std::filesystem::remove_all(home);
  // The folder exists before apply and stays empty, so being empty cannot be what decides whether
  // clear removes it.
  std::filesystem::create_directories(home / skills_dir);
  ASSERT_TRUE(apply_codex_config("sk", "https://svc.example", {}));
  ASSERT_TRUE(clear_codex_config());
  EXPECT_TRUE(std::filesystem::is_directory(home / skills_dir));
  // The user's folder is taken away first, so that this time the folder is one apply made.
  std::filesystem::remove_all(home / skills_dir);
  ASSERT_TRUE(apply_codex_config("sk", "https://svc.example", {}));
  ASSERT_TRUE(clear_codex_config());
  EXPECT_FALSE(std::filesystem::exists(home / skills_dir));
  // A file where the skills folder goes refuses the apply before anything is written.
  put(home / skills_dir, "not a folder");
  put(home / config_file, "model = \"gpt-5\"\n");
  EXPECT_FALSE(apply_codex_config("sk", "https://svc.example", {}));
  EXPECT_FALSE(std::filesystem::exists(home / catalog_file));
  EXPECT_FALSE(std::filesystem::exists(home / state_file));
  EXPECT_EQ(bytes_of(home / config_file), "model = \"gpt-5\"\n");
}

}  // namespace
}  // namespace ostrel::codex_config
