/*
 * Runs the command line in-process and checks its exit code, output and error text. The helper
 * ostrel() turns words and input into argv and streams for run(), so no program is started and the
 * standard streams are untouched. Exit code 0 means success, 1 a failed operation and 2 a usage
 * error. State passes between calls through files in the temporary home and through environment
 * variables, so the order of calls within a test matters.
 */
#include "cli/cli.h"

#include <sstream>
#include <vector>

#include "codex_config/messages.h"
#include "codex_process/messages.h"
#include "fs/running_executable.h"
#include "support/temp_home.h"

namespace ostrel::cli {
namespace {

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// `words` is taken by value and lives until the return, which keeps the c_str() pointers in argv
// valid while run() reads them. The program's name goes in first, as argv[0].
Outcome ostrel(std::vector<std::string> words, const std::string& input = "") {
  std::vector<const char*> argv{"ostrel"};
  for (const std::string& word : words)
    argv.push_back(word.c_str());
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  int code = run(static_cast<int>(argv.size()), argv.data(), in, out, err);
  return {code, out.str(), err.str()};
}

using Cli = testing::TempHome;

TEST_F(Cli, VersionAndUsage) {
  Outcome version = ostrel({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, std::string("ostrel ") + OSTREL_VERSION + "\n");
  EXPECT_EQ(ostrel({"--help"}).code, 0);
  Outcome unknown = ostrel({"frobnicate"});
  EXPECT_EQ(unknown.code, 2);
  // A usage error prints the same text that usage() returns, on the error stream.
  EXPECT_EQ(unknown.err, usage());
}

TEST_F(Cli, CallPrintsCompactJsonOrTheBareRejection) {
  Outcome status = ostrel({"call", "codex_config_status"});
  EXPECT_EQ(status.code, 0) << status.err;
  // No configuration exists yet, so the unset values are printed as null and are not left out.
  EXPECT_EQ(status.out, "{\"applied\":false,\"codexHome\":\"" + home.string() +
                            "\",\"baseUrl\":null,\"hasBackup\":false,\"modelProvider\":null,"
                            "\"modelCount\":0}\n");

  // Command names are matched by exact case, so this one is unknown. It fails with 1, because
  // `call` itself was used correctly.
  Outcome unknown = ostrel({"call", "Codex_Config_Status"});
  EXPECT_EQ(unknown.code, 1);
  EXPECT_EQ(unknown.err, "command Codex_Config_Status not found\n");
  EXPECT_EQ(unknown.out, "");

  Outcome refused = ostrel({"call", "install_codex_config", "{}"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(
      refused.err,
      codex_config::message(codex_config::Error{codex_config::Code::no_state, {}, {}}) + "\n");
}

TEST_F(Cli, CallReadsArgumentsFromStandardInput) {
  // A "-" in place of the JSON argument makes `call` read it from standard input.
  Outcome applied =
      ostrel({"call", "apply_codex_config", "-"},
             R"({"apiKey": "sk-1", "apiBase": "https://s", "models": [{"slug": "a"}]})");
  EXPECT_EQ(applied.code, 0) << applied.err;
  EXPECT_NE(applied.out.find("\"applied\":true"), std::string::npos) << applied.out;
  EXPECT_TRUE(std::filesystem::exists(home / "ostrel-state.json"));
}

TEST_F(Cli, CallRefusesKeysGivenTwiceAndTextThatIsNotJson) {
  Outcome twice =
      ostrel({"call", "apply_codex_config",
              R"({"apiKey": "a", "apiBase": "b", "models": [{"slug": "x", "slug": "y"}]})"});
  EXPECT_EQ(twice.code, 1);
  // Column 63 is the closing quote of the second "slug" key. The error names the top-level
  // argument that holds the duplicate, here `models`, and not the inner object.
  EXPECT_EQ(twice.err,
            "invalid args `models` for command `apply_codex_config`: duplicate field `slug` at "
            "line 1 column 63\n");
  Outcome top = ostrel({"call", "apply_codex_config", R"({"apiKey": "a", "apiKey": "b"})"});
  // Column 24 is the closing quote of the second "apiKey". The duplicate is reported although
  // apiBase is missing as well.
  EXPECT_EQ(top.err,
            "invalid args `apiKey` for command `apply_codex_config`: duplicate field `apiKey` at "
            "line 1 column 24\n");
  Outcome broken = ostrel({"call", "codex_config_status", "{"});
  EXPECT_EQ(broken.code, 1);
  EXPECT_TRUE(broken.err.starts_with("invalid args for command `codex_config_status`: "))
      << broken.err;
  // Nesting that would overflow a recursive reader, from a pipe.
  Outcome deep = ostrel({"call", "codex_config_status", "-"},
                        "{\"a\":" + std::string(300'000, '[') + std::string(300'000, ']') + "}");
  EXPECT_EQ(deep.code, 1);
  // The text before the brackets, {"a":, takes five columns, so column 133 is the 128th bracket.
  // The reader stops there and never reaches the rest of the 300,000.
  EXPECT_EQ(deep.err,
            "invalid args for command `codex_config_status`: recursion limit exceeded at line 1 "
            "column 133\n");
  // Not one of the refused calls may have created the home.
  EXPECT_FALSE(std::filesystem::exists(home));
}

TEST_F(Cli, ConfigApplyTakesTheKeyFromStandardInputOrTheEnvironment) {
  std::ofstream(root / "models.json")
      << R"([{"slug": "m1", "displayName": "模型一"}, {"slug": "m0", "sortOrder": -1}])";
  // The input ends in a newline, which has to be removed before the key is stored: the search
  // below expects a quote right after the key.
  Outcome applied = ostrel(
      {"config", "apply", "--api-base", "https://s", "--models", (root / "models.json").string()},
      "sk-from-stdin\n");
  ASSERT_EQ(applied.code, 0) << applied.err;
  EXPECT_EQ(applied.out, "已写入 Codex 配置\nCodex 目录: " + home.string() +
                             "\nOstrel 配置: 已生效\n模型提供方: ostrel\n服务地址: "
                             "https://s/api/codex/v1\n备份状态: 已保存\n模型数量: 2\n");
  EXPECT_NE(bytes_of(home / "auth.json")->find("\"sk-from-stdin\""), std::string::npos);
  // The key belongs in auth.json and must not be echoed in the output.
  EXPECT_EQ(applied.out.find("sk-from-stdin"), std::string::npos);

  ::setenv("OSTREL_API_KEY", "sk-env", 1);
  // The environment's key wins over standard input. With no --models given, the count is 1.
  Outcome again = ostrel({"config", "apply", "--api-base", "https://s", "--json"}, "ignored\n");
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(again.out, "{\"applied\":true,\"codexHome\":\"" + home.string() +
                           "\",\"baseUrl\":\"https://s/api/codex/v1\",\"hasBackup\":true,"
                           "\"modelProvider\":\"ostrel\",\"modelCount\":1}\n");
  EXPECT_NE(bytes_of(home / "auth.json")->find("\"sk-env\""), std::string::npos);

  Outcome cleared = ostrel({"config", "clear", "--json"});
  EXPECT_EQ(cleared.code, 0) << cleared.err;
  // auth.json did not exist before the first apply, so clearing has to take it away again.
  EXPECT_FALSE(std::filesystem::exists(home / "auth.json"));
}

TEST_F(Cli, ConfigFailuresAndUsageErrors) {
  // A line holding nothing but its newline counts as an empty key.
  Outcome blank = ostrel({"config", "apply"}, "\n");
  EXPECT_EQ(blank.code, 1);
  EXPECT_EQ(blank.err, "api_key 为空\n");

  std::ofstream(root / "bad.json") << R"([{"slug": "a", "sortOrder": 0.5}])";
  Outcome bad_models = ostrel({"config", "apply", "--models", (root / "bad.json").string()}, "k\n");
  EXPECT_EQ(bad_models.code, 1);
  // Column 31 is the last digit of 0.5, the point where the number has been read and turns out not
  // to be an integer.
  EXPECT_EQ(bad_models.err,
            "解析模型列表失败: invalid type: floating point `0.5`, expected i32 at line 1 column "
            "31\n");
  const std::string missing = (root / "missing.json").string();
  EXPECT_EQ(ostrel({"config", "apply", "--models", missing}, "k\n").err,
            "读取 " + missing + " 失败: 文件不存在\n");
  EXPECT_FALSE(std::filesystem::exists(home));

  // Each of these is malformed in its own way: a group with no action, an option that `status`
  // does not take, an option without its value, and a stray word. The last one means that a key
  // cannot be passed as an argument.
  EXPECT_EQ(ostrel({"config"}).code, 2);
  EXPECT_EQ(ostrel({"config", "status", "--models", "x"}).code, 2);
  EXPECT_EQ(ostrel({"config", "apply", "--api-base"}).code, 2);
  EXPECT_EQ(ostrel({"config", "apply", "sk-on-the-command-line"}).code, 2);
}

TEST_F(Cli, AutostartOnNamesTheRunningProgramAndOffRemovesTheEntry) {
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  // This path follows from the variable set above, which must come before the first call so that
  // the user's own autostart folder is left alone.
  const auto entry = root / "config" / "autostart" / "com.ostrel.desktop.desktop";
  EXPECT_EQ(ostrel({"autostart", "status"}).out, "开机启动: 未开启\n");

  Outcome on = ostrel({"autostart", "on"});
  EXPECT_EQ(on.code, 0) << on.err;
  EXPECT_EQ(on.out, "已开启开机启动: " + entry.string() + "\n");
  auto text = bytes_of(entry);
  ASSERT_TRUE(text);
  // The newline before Exec keeps the search from matching the TryExec line. The running program
  // is the test binary here.
  EXPECT_NE(text->find("\nExec=" + fs::running_executable().string() + "\n"), std::string::npos)
      << *text;
  EXPECT_EQ(ostrel({"autostart", "status"}).out, "开机启动: 已开启 (" + entry.string() + ")\n");

  Outcome off = ostrel({"autostart", "off"});
  EXPECT_EQ(off.code, 0) << off.err;
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(ostrel({"autostart", "status"}).out, "开机启动: 未开启\n");

  // The first element spells out its type so that the others can be plain brace lists.
  for (auto words : {std::vector<std::string>{"autostart"},
                     {"autostart", "maybe"},
                     {"update", "install"},
                     {"update", "install", "--api-base"}})
    EXPECT_EQ(ostrel(words).code, 2);
  // A folder where the entry should be.
  std::filesystem::create_directories(entry);
  Outcome failed = ostrel({"autostart", "on"});
  EXPECT_EQ(failed.code, 1);
  EXPECT_TRUE(failed.err.starts_with("无法写入 " + entry.string())) << failed.err;
}

TEST(CodexRestartCli, PrintsTheMessageOrTheFailure) {
  using Outcome = std::expected<codex_process::RestartOutcome, codex_process::Error>;
  std::ostringstream out;
  std::ostringstream err;
  // codex_restart takes the restart step as a callable, so the test supplies the result and
  // touches no real process.
  EXPECT_EQ(codex_restart(
                [] {
                  return Outcome(codex_process::RestartOutcome{false, false, "未检测到"});
                },
                out, err),
            0);
  EXPECT_EQ(out.str(), "未检测到\n");
  EXPECT_EQ(err.str(), "");

  // The command line prints the catalogue's text.
  const codex_process::Error failure{codex_process::Code::cli_not_ended, {}, {}};
  std::ostringstream out2;
  EXPECT_EQ(codex_restart([&] { return Outcome(std::unexpect, failure); }, out2, err), 1);
  EXPECT_EQ(out2.str(), "");
  // `err` is shared by both calls. It was still empty after the first, so this text comes from the
  // second alone.
  EXPECT_EQ(err.str(), codex_process::message(failure) + "\n");
}

}  // namespace
}  // namespace ostrel::cli
