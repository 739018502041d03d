#include "shell/bridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "fake_platform.h"

namespace ostrel::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::FakePlatform;

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest()
      : dir(fs::temp_directory_path() /
            ("ostrel-bridge-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        stores(dir, [this](auto delay, auto task) { p.run_later(delay, std::move(task)); }),
        bridge(p, dispatcher, executor, stores,
               [this](auto task) { p.run_on_main(std::move(task)); }) {
    dispatcher.add_serial("codex_config_status", [this](const json&) -> CommandResult {
      serial_thread = std::this_thread::get_id();
      return json{{"applied", false}};
    });
    dispatcher.add_background("check_desktop_update",
                              [](const json& args, const CallContext& ctx, Reply reply) {
                                std::thread([args, label = ctx.window_label, reply] {
                                  reply(json{{"from", label}, {"args", args}});
                                }).detach();
                              });
  }
  ~BridgeTest() override {
    executor.stop();
    fs::remove_all(dir);
  }

  // Sends a message and waits for its answer.
  json send(std::string_view label, const json& message) {
    std::optional<std::string> answer;
    bridge.handle(label, message.dump(), [&](std::string a) { answer = std::move(a); });
    EXPECT_TRUE(p.pump_until([&] { return answer.has_value(); }));
    return answer ? json::parse(*answer) : json();
  }
  json call(std::string_view cmd, json args = json::object()) {
    return send("main", json{{"cmd", cmd}, {"args", std::move(args)}});
  }
  static json ok(json value) { return {{"ok", true}, {"value", std::move(value)}}; }
  static json error(std::string text) { return {{"ok", false}, {"error", std::move(text)}}; }

  fs::path dir;
  FakePlatform p;
  Dispatcher dispatcher;
  SerialExecutor executor;
  StoreRegistry stores;
  Bridge bridge;
  std::thread::id serial_thread;
};

TEST(EncodeAnswer, KeepsTheKeyOrderOfTheAnswer) {
  CommandResult outcome = nlohmann::ordered_json{{"started", true}, {"message", "好"}};
  EXPECT_EQ(encode_answer(outcome), R"({"ok":true,"value":{"started":true,"message":"好"}})");
  EXPECT_EQ(encode_answer(std::unexpected(std::string("坏了"))), R"({"ok":false,"error":"坏了"})");
}

TEST_F(BridgeTest, UnknownAndWrongCaseNamesAreRejectedByName) {
  EXPECT_EQ(call("no_such_command"), error("command no_such_command not found"));
  EXPECT_EQ(call("Codex_Config_Status"), error("command Codex_Config_Status not found"));
  EXPECT_EQ(call("store|keys", {{"path", "x.json"}}), error("command store|keys not found"));
}

TEST_F(BridgeTest, MalformedMessagesAreRejected) {
  std::optional<std::string> answer;
  bridge.handle("main", "not json", [&](std::string a) { answer = a; });
  EXPECT_EQ(json::parse(*answer), error("invalid bridge message"));
  EXPECT_EQ(send("main", json{{"cmd", 7}}), error("invalid bridge message"));
  EXPECT_EQ(send("main", json{{"cmd", "codex_config_status"}, {"args", 3}}),
            error("invalid args `args` for command `codex_config_status`: expected an object"));
}

TEST_F(BridgeTest, SerialCommandsRunOnTheExecutorAndAnswerOnTheMainLoop) {
  EXPECT_EQ(send("main", json{{"cmd", "codex_config_status"}}), ok({{"applied", false}}));
  EXPECT_NE(serial_thread, std::this_thread::get_id());
}

TEST_F(BridgeTest, BackgroundCommandsGetTheCallingWindow) {
  EXPECT_EQ(send("tray-panel", json{{"cmd", "check_desktop_update"}, {"args", {{"apiBase", "x"}}}}),
            ok({{"from", "tray-panel"}, {"args", {{"apiBase", "x"}}}}));
}

TEST_F(BridgeTest, StoreIsSharedByWindowsAndSavedShortlyAfterAChange) {
  EXPECT_EQ(call("store|load", {{"path", "ostrel.json"}}), ok(nullptr));
  EXPECT_EQ(call("store|get", {{"path", "ostrel.json"}, {"key", "apiKey"}}), ok(nullptr));
  EXPECT_EQ(call("store|set", {{"path", "ostrel.json"}, {"key", "apiKey"}, {"value", "sk-1"}}),
            ok(nullptr));
  EXPECT_EQ(send("tray-panel", json{{"cmd", "store|get"},
                                    {"args", {{"path", "ostrel.json"}, {"key", "apiKey"}}}}),
            ok("sk-1"));
  EXPECT_EQ(call("store|has", {{"path", "ostrel.json"}, {"key", "apiKey"}}), ok(true));

  ASSERT_EQ(p.timers.size(), 1u);  // one pending save
  EXPECT_FALSE(fs::exists(dir / "ostrel.json"));
  p.fire_timers();
  ASSERT_TRUE(fs::exists(dir / "ostrel.json"));
  EXPECT_EQ(fs::status(dir / "ostrel.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  EXPECT_EQ(call("store|delete", {{"path", "ostrel.json"}, {"key", "apiKey"}}), ok(true));
  EXPECT_EQ(call("store|delete", {{"path", "ostrel.json"}, {"key", "apiKey"}}), ok(false));
  EXPECT_EQ(call("store|has", {{"path", "ostrel.json"}, {"key", "apiKey"}}), ok(false));
}

TEST_F(BridgeTest, StorePathsMustBePlainFileNames) {
  for (const char* path : {"../ostrel.json", "a/b.json", "..", "", "a\\b"}) {
    EXPECT_EQ(call("store|load", {{"path", path}}), error("无效的存储文件名：" + std::string(path)))
        << path;
  }
  EXPECT_EQ(call("store|get", {{"path", "ostrel.json"}}),
            error("invalid args `key` for command `store|get`: missing required key key"));
}

TEST_F(BridgeTest, OpenerTakesWebAddressesOnly) {
  EXPECT_EQ(call("opener|open_url", {{"url", "https://ostrel.app/user/plans"}}), ok(nullptr));
  EXPECT_EQ(call("opener|open_url", {{"url", "file:///etc/passwd"}}),
            error("只能打开 http 或 https 地址：file:///etc/passwd"));
  EXPECT_EQ(p.opened, std::vector<std::string>{"https://ostrel.app/user/plans"});
}

TEST_F(BridgeTest, WindowAndAppOperationsActOnTheCaller) {
  p.visible = {"main", "tray-panel"};
  EXPECT_EQ(send("tray-panel", json{{"cmd", "window|hide"}}), ok(nullptr));
  EXPECT_EQ(p.visible, std::vector<std::string>{"main"});
  EXPECT_EQ(call("app|exit", {{"code", 3}}), ok(nullptr));
  EXPECT_EQ(p.exit_code, 3);
  EXPECT_EQ(call("app|exit", {{"code", "x"}}),
            error("invalid args `code` for command `app|exit`: expected an integer"));
  EXPECT_EQ(call("app|exit"), ok(nullptr));
  EXPECT_EQ(p.exit_code, 0);
}

}  // namespace
}  // namespace ostrel::shell
