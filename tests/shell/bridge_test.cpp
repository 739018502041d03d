/*
 * Drives the Bridge as a page would: a JSON message goes in under a window label, and one JSON
 * answer comes back through a callback. Commands run on the serial executor or the background
 * runner, and their answers arrive while the test pumps the FakePlatform's loop. The fake also
 * records events, timers, opened addresses and the exit code. The store commands work on real
 * files in a temporary directory, but delayed saves wait until a test fires the timers.
 */
#include "shell/bridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "fake_platform.h"
#include "shell/platform_commands.h"
#include "shell/store_commands.h"

namespace ostrel::shell {
namespace {

namespace fs = std::filesystem;
using commands::CallContext;
using commands::CommandMode;
using nlohmann::json;
using testing::FakePlatform;

class BridgeTest : public ::testing::Test {
 protected:
  // The test's name is part of the directory name, so tests running side by side do not share
  // store files. Delayed saves go to the fake platform's timers instead of a real clock.
  BridgeTest()
      : dir(fs::temp_directory_path() /
            ("ostrel-bridge-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        stores(dir, [this](auto delay, auto task) { p.run_later(delay, std::move(task)); }),
        bridge(p, commands, executor, runner) {
    add_store_commands(commands, stores);
    add_platform_commands(commands, p);
    // The thread id is written on the executor's thread; the test reads it only after the answer
    // has arrived.
    commands.add("codex_config_status", CommandMode::serial,
                 [this](const json&, const CallContext&) -> CommandResult {
                   serial_thread = std::this_thread::get_id();
                   return json{{"applied", false}};
                 });
    commands.add("check_desktop_update", CommandMode::background,
                 [this](const json& args, const CallContext& ctx) -> CommandResult {
                   background_thread = std::this_thread::get_id();
                   // The event is sent before the result is returned, and the result repeats the
                   // caller's label and arguments so that a test can see what the bridge passed
                   // in.
                   ctx.emit_to_caller("updater://progress", json{{"downloaded", 1}});
                   return json{{"from", ctx.window_label}, {"args", args}};
                 });
  }
  ~BridgeTest() override {
    // Both are stopped before the members go away, because the commands capture this and write to
    // its fields. Only then can the directory be removed with no task still using it.
    executor.stop();
    runner.stop();
    fs::remove_all(dir);
  }

  // Sends a message and waits for its answer.
  json send(std::string_view label, const json& message) {
    // The answer may come from another thread's work, so the loop is pumped until it is there. If
    // it does not come, the expectation fails and the caller gets a null JSON value.
    std::optional<std::string> answer;
    bridge.handle(label, message.dump(), [&](std::string a) { answer = std::move(a); });
    EXPECT_TRUE(p.pump_until([&] { return answer.has_value(); }));
    return answer ? json::parse(*answer) : json();
  }
  json call(std::string_view cmd, json args = json::object()) {
    return send("main", json{{"cmd", cmd}, {"args", std::move(args)}});
  }
  static json ok(json value) { return {{"ok", true}, {"value", std::move(value)}}; }
  // A refusal by the command table: its code and the reason it gives, the text being the
  // catalogue's.
  static json refused(std::string code, std::string detail = {}) {
    // The detail is present even when it is empty, so a refusal without a reason still has to
    // carry the key.
    return {{"ok", false}, {"code", std::move(code)}, {"detail", std::move(detail)}};
  }
  // Drops the readable text, leaving the code and the detail to compare.
  static json without_text(json answer) {
    answer.erase("error");
    return answer;
  }
  // A failure with a code: the page goes by the code, the text is shown as it is.
  static json coded(std::string code, const std::string& text) {
    return {{"ok", false}, {"error", text}, {"code", std::move(code)}, {"detail", text}};
  }

  // Members are built in this order and destroyed in reverse: stores needs dir, and bridge refers
  // to the platform, commands, executor and runner, so it comes after them.
  fs::path dir;
  FakePlatform p;
  commands::CommandSet commands;
  SerialExecutor executor;
  TaskRunner runner;
  store::StoreRegistry stores;
  Bridge bridge;
  std::thread::id serial_thread;
  std::thread::id background_thread;
};

TEST(EncodeAnswer, KeepsTheKeyOrderOfTheAnswer) {
  // An ordered value is needed to see this: plain json sorts its keys and would put message before
  // started.
  CommandResult outcome = nlohmann::ordered_json{{"started", true}, {"message", "好"}};
  EXPECT_EQ(encode_answer(outcome), R"({"ok":true,"value":{"started":true,"message":"好"}})");
  // A failure that is only a string gives no code or detail key at all.
  EXPECT_EQ(encode_answer(std::unexpected(std::string("坏了"))), R"({"ok":false,"error":"坏了"})");
  // A failure with a code carries it beside the text, and the text without its heading.
  EXPECT_EQ(
      encode_answer(std::unexpected(commands::Rejection(
          "update.signature_invalid", "更新签名无效: 文件签名校验失败", "文件签名校验失败"))),
      R"({"ok":false,"error":"更新签名无效: 文件签名校验失败","code":"update.signature_invalid",)"
      R"("detail":"文件签名校验失败"})");
}

TEST_F(BridgeTest, UnknownAndWrongCaseNamesAreRejectedByName) {
  // Names match exactly, case included, and the readable text has to quote the name that was asked
  // for.
  for (const char* name : {"no_such_command", "Codex_Config_Status", "store|keys"}) {
    const json answer = call(name, {{"path", "x.json"}});
    EXPECT_EQ(without_text(answer), refused("commands.unknown_command")) << name;
    EXPECT_NE(answer.value("error", "").find(name), std::string::npos) << answer;
  }
}

TEST_F(BridgeTest, MalformedMessagesAreRejected) {
  std::optional<std::string> answer;
  // A message that cannot be parsed is answered inside handle() itself, so the answer is read
  // without pumping. The n could begin null, and the o at column 2 rules that out.
  bridge.handle("main", "not json", [&](std::string a) { answer = a; });
  EXPECT_EQ(without_text(json::parse(*answer)),
            refused("commands.invalid_message",
                    "syntax error while parsing value - invalid literal; last read: 'no' at line 1 "
                    "column 2"));
  EXPECT_EQ(without_text(send("main", json{{"cmd", 7}})), refused("commands.invalid_message"));
  // The command takes no notice of its arguments, yet a number in their place is refused before it
  // runs.
  EXPECT_EQ(without_text(send("main", json{{"cmd", "codex_config_status"}, {"args", 3}})),
            refused("commands.invalid_argument", "expected an object"));
}

TEST_F(BridgeTest, ValuesNestedBeyondTheReadersLimitAreRefusedBeforeAnythingIsBuilt) {
  // Deep enough to overflow the stack in any recursive dump or destructor.
  const std::size_t depth = 200'000;
  // The text is joined by hand and given straight to handle(), since send() would have to dump a
  // value this deep.
  std::string value = std::string(depth, '[') + std::string(depth, ']');
  std::optional<std::string> answer;
  bridge.handle(
      "main",
      R"({"cmd":"store|set","args":{"path":"ostrel.json","key":"k","value":)" + value + "}}",
      [&](std::string a) { answer = a; });
  ASSERT_TRUE(answer);
  // The message and its arguments are the first two levels: the 127th bracket is refused.
  EXPECT_EQ(without_text(json::parse(*answer)),
            refused("commands.invalid_message", "recursion limit exceeded at line 1 column 193"));
  // The refused set left nothing behind: the key still reads as null.
  EXPECT_EQ(call("store|get", {{"path", "ostrel.json"}, {"key", "k"}}), ok(nullptr));
}

TEST_F(BridgeTest, SerialCommandsRunOnTheExecutorAndAnswerOnTheMainLoop) {
  EXPECT_EQ(send("main", json{{"cmd", "codex_config_status"}}), ok({{"applied", false}}));
  // Running off the test's thread is what keeps a slow command from holding up the main loop.
  EXPECT_NE(serial_thread, std::this_thread::get_id());
}

TEST_F(BridgeTest, BackgroundCommandsRunOnTheRunnerAndTheirEventsGoToTheCaller) {
  EXPECT_EQ(send("tray-panel", json{{"cmd", "check_desktop_update"}, {"args", {{"apiBase", "x"}}}}),
            ok({{"from", "tray-panel"}, {"args", {{"apiBase", "x"}}}}));
  EXPECT_NE(background_thread, std::this_thread::get_id());
  // The whole log is compared, so an event that also went to the main window would fail the test.
  EXPECT_EQ(p.log,
            std::vector<std::string>{R"(emit tray-panel updater://progress {"downloaded":1})"});
}

TEST_F(BridgeTest, ABackgroundCallAfterTheRunnerStoppedIsStillAnswered) {
  // The fixture's destructor stops the runner again, so stop() has to bear a second call.
  runner.stop();
  EXPECT_EQ(without_text(send("main", json{{"cmd", "check_desktop_update"}})),
            refused("shell.background_task_failed"));
}

TEST_F(BridgeTest, StoreIsSharedByWindowsAndSavedShortlyAfterAChange) {
  EXPECT_EQ(call("store|load", {{"path", "ostrel.json"}}), ok(nullptr));
  // A missing file and a missing key both read as null rather than as errors; store|has is what
  // tells a missing key from a stored null.
  EXPECT_EQ(call("store|get", {{"path", "ostrel.json"}, {"key", "apiKey"}}), ok(nullptr));
  EXPECT_EQ(call("store|set", {{"path", "ostrel.json"}, {"key", "apiKey"}, {"value", "sk-1"}}),
            ok(nullptr));
  // The other window sees the value before anything is on disk, so both read the same store in
  // memory.
  EXPECT_EQ(send("tray-panel", json{{"cmd", "store|get"},
                                    {"args", {{"path", "ostrel.json"}, {"key", "apiKey"}}}}),
            ok("sk-1"));
  EXPECT_EQ(call("store|has", {{"path", "ostrel.json"}, {"key", "apiKey"}}), ok(true));

  ASSERT_EQ(p.timers.size(), 1u);  // one pending save
  EXPECT_FALSE(fs::exists(dir / "ostrel.json"));
  p.fire_timers();
  ASSERT_TRUE(fs::exists(dir / "ostrel.json"));
  // The mask leaves out special bits such as set-user-ID. What remains must be exactly 0600, as
  // the file holds a key that other accounts should not read.
  EXPECT_EQ(fs::status(dir / "ostrel.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // The answer says whether the key was there, so the second delete gives false and not an error.
  EXPECT_EQ(call("store|delete", {{"path", "ostrel.json"}, {"key", "apiKey"}}), ok(true));
  EXPECT_EQ(call("store|delete", {{"path", "ostrel.json"}, {"key", "apiKey"}}), ok(false));
  EXPECT_EQ(call("store|has", {{"path", "ostrel.json"}, {"key", "apiKey"}}), ok(false));
}

TEST_F(BridgeTest, AnUnreadableStoreIsReportedAndASetReplacesItKeepingTheOldFile) {
  fs::create_directories(dir);
  // The text stops inside a string. The unnamed stream closes at the end of this statement, so the
  // file is complete before the first command reads it.
  std::ofstream(dir / "ostrel.json") << R"({"apiKey": "sk-tru)";
  const json unreadable =
      coded("store.not_a_json_object", (dir / "ostrel.json").string() + " 不是有效的 JSON 对象");
  // Loading, reading and deleting all report the broken file and leave it alone; only a set starts
  // afresh.
  EXPECT_EQ(call("store|load", {{"path", "ostrel.json"}}), unreadable);
  EXPECT_EQ(call("store|get", {{"path", "ostrel.json"}, {"key", "apiKey"}}), unreadable);
  EXPECT_EQ(call("store|delete", {{"path", "ostrel.json"}, {"key", "apiKey"}}), unreadable);

  EXPECT_EQ(call("store|set", {{"path", "ostrel.json"}, {"key", "apiKey"}, {"value", "sk-2"}}),
            ok(nullptr));
  EXPECT_EQ(call("store|get", {{"path", "ostrel.json"}, {"key", "apiKey"}}), ok("sk-2"));
  p.fire_timers();
  std::vector<fs::path> set_aside;
  // Only the start of the set-aside name is fixed, so the directory is searched for it. Exactly
  // one match shows that the old file was moved aside once.
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with("ostrel.json.corrupt-"))
      set_aside.push_back(entry.path());
  }
  ASSERT_EQ(set_aside.size(), 1u);
  std::ifstream old(set_aside[0]);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), R"({"apiKey": "sk-tru)");
  std::ifstream now(dir / "ostrel.json");
  EXPECT_EQ(json::parse(now), json({{"apiKey", "sk-2"}}));
}

TEST_F(BridgeTest, StorePathsMustBePlainFileNames) {
  // Separators of either kind, the parent directory and the empty name are refused, which keeps a
  // store inside its own directory.
  for (const char* path : {"../ostrel.json", "a/b.json", "..", "", "a\\b"}) {
    EXPECT_EQ(call("store|load", {{"path", path}}),
              coded("store.bad_store_name", "无效的存储文件名：" + std::string(path)))
        << path;
  }
  EXPECT_EQ(without_text(call("store|get", {{"path", "ostrel.json"}})),
            refused("commands.missing_argument", "missing required key key"));
}

TEST_F(BridgeTest, OpenerTakesWebAddressesOnly) {
  EXPECT_EQ(call("opener|open_url", {{"url", "https://ostrel.app/user/plans"}}), ok(nullptr));
  EXPECT_EQ(without_text(call("opener|open_url", {{"url", "file:///etc/passwd"}})),
            refused("shell.not_a_web_url"));
  // Only the web address reached the platform; the file address was stopped before it.
  EXPECT_EQ(p.opened, std::vector<std::string>{"https://ostrel.app/user/plans"});
}

TEST_F(BridgeTest, WindowAndAppOperationsActOnTheCaller) {
  p.visible = {"main", "tray-panel"};
  // The message names no window: the label it was sent under decides which one is hidden, and main
  // stays visible.
  EXPECT_EQ(send("tray-panel", json{{"cmd", "window|hide"}}), ok(nullptr));
  EXPECT_EQ(p.visible, std::vector<std::string>{"main"});
  EXPECT_EQ(call("app|exit", {{"code", 3}}), ok(nullptr));
  EXPECT_EQ(p.exit_code, 3);
  EXPECT_EQ(without_text(call("app|exit", {{"code", "x"}})),
            refused("commands.invalid_argument", "invalid type: string \"x\", expected i32"));
  // Without a code the exit code is 0, and the 3 left by the earlier call shows that it was really
  // set again.
  EXPECT_EQ(call("app|exit"), ok(nullptr));
  EXPECT_EQ(p.exit_code, 0);
}

}  // namespace
}  // namespace ostrel::shell
