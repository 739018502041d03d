/*
 * Calls the configuration commands through a command set and checks the JSON they answer with or
 * the rejection they give. ConfigSet holds those commands alone, and the tests that use it work on
 * the Codex home the TempHome fixture names. They go from accepted arguments, through arguments
 * refused on decoding, to failures of the operations behind the commands. One test builds the
 * whole AppCommands set instead and looks only at names and modes.
 */
#include "app/config_commands.h"

#include "app/app_commands.h"
#include "codex_config/messages.h"
#include "support/temp_home.h"

namespace ostrel::app {
namespace {

using commands::CommandMode;
using ConfigCommands = testing::TempHome;

// The configuration commands alone, called as a host calls them.
struct ConfigSet {
  ConfigSet() { add_config_commands(set); }
  commands::CommandResult operator()(std::string_view name, const nlohmann::json& args) const {
    return set.call(name, args, {});
  }
  commands::CommandSet set;
};

// A discarded value stands for leaving the models key out. Null cannot play that part, because a
// models key that is present and null is a case of its own.
nlohmann::json apply_args(nlohmann::json models) {
  nlohmann::json args{{"apiKey", "sk-1"}, {"apiBase", "https://s.example"}};
  if (!models.is_discarded())
    args["models"] = std::move(models);
  return args;
}

TEST(AppCommands, OffersEveryCommandOfTheProgramByExactName) {
  AppCommands app("/nonexistent/ostrel");
  const commands::CommandSet& set = app.set();
  for (const char* name : {"apply_codex_config", "install_codex_config", "clear_codex_config",
                           "codex_config_status", "restart_codex"}) {
    // A fatal check, because the next line dereferences what find returns.
    ASSERT_NE(set.find(name), nullptr) << name;
    EXPECT_EQ(set.find(name)->mode, CommandMode::serial) << name;
  }
  for (const char* name : {"check_desktop_update", "updater|download_and_install"}) {
    ASSERT_NE(set.find(name), nullptr) << name;
    EXPECT_EQ(set.find(name)->mode, CommandMode::background) << name;
  }
  // Lookup neither folds case nor trims: a capital letter or one trailing space is enough to miss.
  EXPECT_EQ(set.find("Apply_Codex_Config"), nullptr);
  EXPECT_EQ(set.find("apply_codex_config "), nullptr);
}

TEST_F(ConfigCommands, AbsentNullAndEmptyModelsAreTheSame) {
  const ConfigSet call;
  for (const nlohmann::json& models : {nlohmann::json(nlohmann::json::value_t::discarded),
                                       nlohmann::json(nullptr), nlohmann::json::array()}) {
    auto answer = call("apply_codex_config", apply_args(models));
    ASSERT_TRUE(answer) << answer.error();
    // The count is 1, not 0, although the caller named no model.
    EXPECT_EQ((*answer)["modelCount"], 1);
    EXPECT_EQ((*answer)["applied"], true);
    // The command adds the service's path itself; callers pass the bare base.
    EXPECT_EQ((*answer)["baseUrl"], "https://s.example/api/codex/v1");
  }
}

TEST_F(ConfigCommands, UnknownModelKeysAreDropped) {
  const ConfigSet call;
  // Only vendor is unknown here. The null sortOrder belongs to a known key and is accepted, where
  // a fraction in its place is refused.
  auto answer =
      call("apply_codex_config", apply_args(nlohmann::json::parse(
                                     R"([{"slug": "a", "vendor": {"x": 1}, "sortOrder": null}])")));
  ASSERT_TRUE(answer) << answer.error();
  const std::string catalog = *bytes_of(home / "ostrel.models.json");
  EXPECT_NE(catalog.find("\"slug\": \"a\""), std::string::npos);
  EXPECT_EQ(catalog.find("vendor"), std::string::npos);
}

// A key that is absent and a key of the wrong type have different codes, so a null apiKey is
// invalid, not missing. Arguments that are an array count as having no keys. The sortOrder rows
// sit one step outside the 32-bit range: 2147483647 is the largest value that fits, so 2147483648
// is refused, and -2147483649 is one below the smallest.
TEST_F(ConfigCommands, BadArgumentsAreRefusedBeforeAnythingIsWritten) {
  const ConfigSet call;
  struct Case {
    nlohmann::json args;
    std::string error;
  };
  const Case cases[] = {
      {nlohmann::json::object(), "commands.missing_argument: missing required key apiKey"},
      {nlohmann::json{{"apiKey", nullptr}, {"apiBase", "x"}},
       "commands.invalid_argument: invalid type: null, expected a "
       "string"},
      {nlohmann::json{{"apiKey", "k"}, {"models", nlohmann::json::array()}},
       "commands.missing_argument: missing required key apiBase"},
      {nlohmann::json{{"apiKey", "k"}, {"apiBase", 3}},
       "commands.invalid_argument: invalid type: integer `3`, "
       "expected a string"},
      {apply_args(nlohmann::json{{"slug", "a"}}),
       "commands.invalid_argument: invalid type: map, expected a "
       "sequence"},
      {apply_args(nlohmann::json::parse(R"([{"displayName": "a"}])")),
       "commands.invalid_argument: missing field `slug`"},
      {apply_args(nlohmann::json::parse(R"([{"slug": "a", "sortOrder": 1.5}])")),
       "commands.invalid_argument: invalid type: floating point "
       "`1.5`, expected i32"},
      {apply_args(nlohmann::json::parse(R"([{"slug": "a", "sortOrder": 2147483648}])")),
       "commands.invalid_argument: invalid value: integer "
       "`2147483648`, expected i32"},
      {apply_args(nlohmann::json::parse(R"([{"slug": "a", "sortOrder": -2147483649}])")),
       "commands.invalid_argument: invalid value: integer "
       "`-2147483649`, expected i32"},
      {nlohmann::json::array(), "commands.missing_argument: missing required key apiKey"},
  };
  for (const Case& c : cases) {
    auto answer = call("apply_codex_config", c.args);
    ASSERT_FALSE(answer) << c.args;
    EXPECT_EQ(answer.error().code + ": " + answer.error().detail, c.error) << c.args;
  }
  // The home is not there at all, so no refused call got as far as creating it.
  EXPECT_FALSE(std::filesystem::exists(home));
}

TEST_F(ConfigCommands, CommandsWithoutArgumentsIgnoreWhatTheyAreGiven) {
  const ConfigSet call;
  for (const nlohmann::json& args : {nlohmann::json::object(), nlohmann::json{{"apiKey", 3}},
                                     nlohmann::json("text"), nlohmann::json(nullptr)}) {
    auto status = call("codex_config_status", args);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ((*status)["hasBackup"], false);
    // The failure is about the home, where nothing was applied, and not about the arguments: an
    // apiKey of 3 would be an invalid_argument if it were read.
    EXPECT_EQ(call("install_codex_config", args).error().code, "codex_config.no_state");
  }
}

// The answer carries the failure's code beside the catalogue's text, with nothing added.
TEST_F(ConfigCommands, OperationFailuresAreTheCodeAndTheBareMessage) {
  const ConfigSet call;
  ::setenv("CODEX_HOME", "  \n", 1);
  // The expected text is taken from the catalogue, so a new wording there leaves this test alone;
  // the code is spelled out and must stay.
  const std::string blank =
      codex_config::message(codex_config::Error{codex_config::Code::codex_home_blank, {}, {}});
  const commands::Rejection expected("codex_config.codex_home_blank", blank, blank);
  for (const char* name : {"install_codex_config", "clear_codex_config", "codex_config_status"}) {
    EXPECT_EQ(call(name, nlohmann::json::object()).error(), expected) << name;
  }
  // Apply is called apart from the others because it needs valid arguments: an empty object could
  // be refused for its missing apiKey instead.
  EXPECT_EQ(call("apply_codex_config", apply_args(nullptr)).error(), expected);
}

}  // namespace
}  // namespace ostrel::app
