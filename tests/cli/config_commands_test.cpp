/*
 * Checks the configuration commands as a dispatcher runs them, below the command line. A test
 * registers the commands on its own Dispatcher, passes JSON arguments to run_serial and compares
 * the answer or the error text. CliHome supplies a temporary CODEX_HOME, which the commands read
 * and write. Argument errors name the command and the argument, while failures of the operation
 * itself come back as the bare message.
 */
#include "shell/dispatcher/config_commands.h"

#include "cli/command_set.h"
#include "cli_home.h"

namespace ostrel {
namespace {

using ConfigCommands = testing::CliHome;

// Gives valid values for the two required arguments, so that a test varies `models` alone.
nlohmann::json apply_args(nlohmann::json models) {
  nlohmann::json args{{"apiKey", "sk-1"}, {"apiBase", "https://s.example"}};
  // A discarded value stands for leaving the key out. Null needs a separate meaning, because a
  // null `models` is passed on as it is.
  if (!models.is_discarded())
    args["models"] = std::move(models);
  return args;
}

TEST(CommandSet, OffersEveryCommandOfTheProgramByExactName) {
  cli::CommandSet commands;
  const Dispatcher& dispatcher = commands.dispatcher();
  for (const char* name : {"apply_codex_config", "install_codex_config", "clear_codex_config",
                           "codex_config_status", "restart_codex"}) {
    // Commands listed here are expected to be serial, while the update check below runs in the
    // background.
    EXPECT_EQ(dispatcher.mode_of(name), CommandMode::serial) << name;
  }
  EXPECT_EQ(dispatcher.mode_of("check_desktop_update"), CommandMode::background);
  // Neither a change of case nor a trailing space is forgiven: the lookup gives nullopt.
  EXPECT_EQ(dispatcher.mode_of("Apply_Codex_Config"), std::nullopt);
  EXPECT_EQ(dispatcher.mode_of("apply_codex_config "), std::nullopt);
}

TEST_F(ConfigCommands, AbsentNullAndEmptyModelsAreTheSame) {
  Dispatcher dispatcher;
  register_config_commands(dispatcher);
  // The three forms in turn are no key at all, a null and an empty array. The runs share one home,
  // so the later ones apply over a configuration that is already there.
  for (const nlohmann::json& models : {nlohmann::json(nlohmann::json::value_t::discarded),
                                       nlohmann::json(nullptr), nlohmann::json::array()}) {
    auto answer = dispatcher.run_serial("apply_codex_config", apply_args(models));
    ASSERT_TRUE(answer) << answer.error();
    // With no models given the count is still 1, not 0.
    EXPECT_EQ((*answer)["modelCount"], 1);
    EXPECT_EQ((*answer)["applied"], true);
    EXPECT_EQ((*answer)["baseUrl"], "https://s.example/api/codex/v1");
  }
}

TEST_F(ConfigCommands, UnknownModelKeysAreDropped) {
  auto models = models_argument(apply_args(nlohmann::json::parse(
                                    R"([{"slug": "a", "vendor": {"x": 1}, "sortOrder": null}])")),
                                "apply_codex_config");
  ASSERT_TRUE(models) << models.error();
  ASSERT_EQ(models->size(), 1u);
  // A null sortOrder reads the same as a missing one, so every field but the slug is empty.
  EXPECT_EQ((*models)[0], (codex_config::CodexCatalogModelInput{"a", {}, {}, {}, {}}));
}

TEST_F(ConfigCommands, BadArgumentsAreRefusedBeforeAnythingIsWritten) {
  Dispatcher dispatcher;
  register_config_commands(dispatcher);
  const std::string prefix = "invalid args `";
  struct Case {
    nlohmann::json args;
    std::string error;
  };
  // Arguments are checked in the order apiKey, apiBase, models, and the first failure is the one
  // reported: an empty object names apiKey although apiBase is missing too. The integers lie one
  // step outside the i32 range, which runs from -2147483648 to 2147483647. An array has no keys,
  // so it fails like an empty object.
  const Case cases[] = {
      {nlohmann::json::object(),
       "invalid args `apiKey` for command `apply_codex_config`: missing required key apiKey"},
      {nlohmann::json{{"apiKey", nullptr}, {"apiBase", "x"}},
       "invalid args `apiKey` for command `apply_codex_config`: invalid type: null, expected a "
       "string"},
      {nlohmann::json{{"apiKey", "k"}, {"models", nlohmann::json::array()}},
       "invalid args `apiBase` for command `apply_codex_config`: missing required key apiBase"},
      {nlohmann::json{{"apiKey", "k"}, {"apiBase", 3}},
       "invalid args `apiBase` for command `apply_codex_config`: invalid type: integer `3`, "
       "expected a string"},
      {apply_args(nlohmann::json{{"slug", "a"}}),
       "invalid args `models` for command `apply_codex_config`: invalid type: map, expected a "
       "sequence"},
      {apply_args(nlohmann::json::parse(R"([{"displayName": "a"}])")),
       "invalid args `models` for command `apply_codex_config`: missing field `slug`"},
      {apply_args(nlohmann::json::parse(R"([{"slug": "a", "sortOrder": 1.5}])")),
       "invalid args `models` for command `apply_codex_config`: invalid type: floating point "
       "`1.5`, expected i32"},
      {apply_args(nlohmann::json::parse(R"([{"slug": "a", "sortOrder": 2147483648}])")),
       "invalid args `models` for command `apply_codex_config`: invalid value: integer "
       "`2147483648`, expected i32"},
      {apply_args(nlohmann::json::parse(R"([{"slug": "a", "sortOrder": -2147483649}])")),
       "invalid args `models` for command `apply_codex_config`: invalid value: integer "
       "`-2147483649`, expected i32"},
      {nlohmann::json::array(),
       "invalid args `apiKey` for command `apply_codex_config`: missing required key apiKey"},
  };
  for (const Case& c : cases) {
    auto answer = dispatcher.run_serial("apply_codex_config", c.args);
    ASSERT_FALSE(answer) << c.args;
    EXPECT_EQ(answer.error(), c.error) << c.args;
  }
  // One check after the loop covers all the cases, since a single write by any of them would have
  // created the home.
  EXPECT_FALSE(std::filesystem::exists(home));
}

TEST_F(ConfigCommands, CommandsWithoutArgumentsIgnoreWhatTheyAreGiven) {
  Dispatcher dispatcher;
  register_config_commands(dispatcher);
  // The values include a wrongly typed apiKey and two that are not objects. They would matter only
  // if the command looked at its arguments.
  for (const nlohmann::json& args : {nlohmann::json::object(), nlohmann::json{{"apiKey", 3}},
                                     nlohmann::json("text"), nlohmann::json(nullptr)}) {
    auto status = dispatcher.run_serial("codex_config_status", args);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ((*status)["hasBackup"], false);
    // The status call before this one must not have created a backup, so installing still finds
    // nothing to restore from.
    EXPECT_EQ(dispatcher.run_serial("install_codex_config", args).error(),
              "尚无 Ostrel 备份状态，请先完成一键授权登录");
  }
}

TEST_F(ConfigCommands, OperationFailuresAreTheBareMessage) {
  Dispatcher dispatcher;
  register_config_commands(dispatcher);
  ::setenv("CODEX_HOME", "  \n", 1);
  // Blanks and a newline alone count as an empty CODEX_HOME. The variable replaces the one the
  // fixture set, so the temporary home is not used here.
  for (const char* name : {"install_codex_config", "clear_codex_config", "codex_config_status"}) {
    EXPECT_EQ(dispatcher.run_serial(name, nlohmann::json::object()).error(), "CODEX_HOME 为空");
  }
  // The arguments are valid, with null models allowed, so the command gets as far as the home and
  // fails with the same bare text, without the "invalid args" prefix.
  EXPECT_EQ(dispatcher.run_serial("apply_codex_config", apply_args(nullptr)).error(),
            "CODEX_HOME 为空");
}

}  // namespace
}  // namespace ostrel
