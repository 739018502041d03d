#include "update/update_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <set>
#include <sstream>

#include "local_server.h"
#include "signing_fixture.h"

namespace ostrel::update {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Answer;

// Built from the target, architecture and current version set in SetUp; the server answers by
// path, so a change to one of them must be made here as well.
constexpr const char* kFeedPath = "/api/codex/desktop/update/linux/x86_64/0.1.5";

class FakeHost : public UpdateHost {
 public:
  void emit_to_window(const std::string& window, const std::string& event,
                      const json& payload) override {
    // Events can arrive from the thread of a background command, so recording takes the lock.
    std::lock_guard lock(mutex);
    events.push_back({window, event, payload});
  }
  // Points an install at the temporary file, so the running test binary is left alone.
  fs::path executable_path() const override { return executable; }

  struct Event {
    std::string window, event;
    json payload;
  };
  fs::path executable;
  std::mutex mutex;
  std::vector<Event> events;
};

class UpdateCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the path has to be a writable string; root
    // is set only afterwards.
    std::string dir = (fs::temp_directory_path() / "ostrel-update-cmd-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    root = dir;
    host.executable = root / "ostrel";
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // test runs.
    std::ofstream(host.executable) << "old program";
    key = testing::make_key();
    UpdaterConfig config;
    config.public_key = key.public_key_base64();
    config.target = "linux";
    config.arch = "x86_64";
    config.current_version = "0.1.5";
    commands = register_update_commands(dispatcher, host, config);
  }
  void TearDown() override {
    // The commands go first, while the server, host and directory they work with still exist.
    commands.reset();
    fs::remove_all(root);
  }

  // Offers `program` as 0.1.6; gives the feed's answer, its members in no sorted order.
  std::string offer(const std::string& program, const std::string& extra = "") {
    // Replaces an earlier answer for the same path. `extra` is put between two members and so must
    // bring its own trailing comma, as in "forceUpdate":true, below. The manifest writes v0.1.6
    // while the signature names 0.1.6, so the two must match without the v.
    server.answer("/ostrel-0.1.6", Answer{200, program});
    std::string manifest = R"({"version":"v0.1.6","notes":"修复了一些问题",)" + extra +
                           R"("pub_date":"2026-12-01T00:00:00Z","platforms":{"linux-x86_64":{)" +
                           R"("url":")" + server.url("/ostrel-0.1.6") + R"(","signature":")" +
                           testing::sign(key, program, "version:0.1.6") + R"("}}})";
    server.answer(kFeedPath, Answer{200, manifest});
    return manifest;
  }

  // Waits for the result even though the commands run in the background. The window matters,
  // because an update object can be used only from the window that asked for it.
  CommandResult call(const char* name, const json& args, const char* window = "main") {
    return dispatcher.call_and_wait(name, args, CallContext{window});
  }

  std::string executable_text() {
    std::ifstream in(host.executable);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path root;
  FakeHost host;
  testing::TestKey key;
  testing::LocalServer server;
  Dispatcher dispatcher;
  // Declared last, so it is destroyed first if TearDown has not already reset it.
  std::unique_ptr<UpdateCommands> commands;
};

TEST_F(UpdateCommandsTest, OffersTheUpdateAndInstallsItForTheCallingWindow) {
  const std::string program(100 * 1024, 'P');
  const std::string manifest = offer(program, R"("forceUpdate":true,)");
  ASSERT_EQ(dispatcher.mode_of("check_desktop_update"), CommandMode::background);
  ASSERT_EQ(dispatcher.mode_of("updater|download_and_install"), CommandMode::background);

  // The spaces and the trailing slash have to be trimmed, or the request would miss kFeedPath.
  auto record = call("check_desktop_update", {{"apiBase", "  " + server.url("/") + " "}});
  ASSERT_TRUE(record) << record.error();
  ASSERT_TRUE(record->at("rid").is_number_unsigned());
  const auto rid = record->at("rid").get<std::uint32_t>();
  // The interface reads the record's text: members in their declared order, the
  // manifest as the feed sent it.
  EXPECT_EQ(record->dump(), R"({"rid":)" + std::to_string(rid) +
                                R"(,"currentVersion":"0.1.5","version":"0.1.6","date":null,)" +
                                R"("body":"修复了一些问题","rawJson":)" + manifest + "}");

  // The update object belongs to the window that asked.
  auto elsewhere = call("updater|download_and_install", {{"rid", rid}}, "tray-panel");
  ASSERT_FALSE(elsewhere);
  // The same text as for an id that was never given out.
  EXPECT_EQ(elsewhere.error(), "找不到更新对象 " + std::to_string(rid));

  // Works after the refused call from the other window, so that call did not use up the object.
  auto installed = call("updater|download_and_install", {{"rid", rid}});
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, nullptr);
  EXPECT_EQ(executable_text(), program);

  // Has to stop the test here, because back() below needs at least one event.
  ASSERT_FALSE(host.events.empty());
  for (const auto& e : host.events) {
    EXPECT_EQ(e.window, "main");
    EXPECT_EQ(e.event, "updater://progress");
  }
  // The last event reports the whole download: 102400 of 102400 bytes.
  EXPECT_EQ(host.events.back().payload,
            (json{{"downloaded", program.size()}, {"total", program.size()}}));

  // A successful install uses up the object, so its id is no longer known.
  auto again = call("updater|download_and_install", {{"rid", rid}});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "找不到更新对象 " + std::to_string(rid));
}

TEST_F(UpdateCommandsTest, AFailedInstallCanBeTriedAgain) {
  offer("new program");
  auto record = call("check_desktop_update", {{"apiBase", server.url()}});
  ASSERT_TRUE(record) << record.error();
  const json args = {{"rid", record->at("rid")}};

  // The 3 is cut_after: the server announces 11 bytes and closes after "new", which makes the
  // download fail partway.
  server.answer("/ostrel-0.1.6", Answer{200, "new program", 3});
  auto failed = call("updater|download_and_install", args);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("下载更新失败: ")) << failed.error();
  // A failed download must leave the program as it was.
  EXPECT_EQ(executable_text(), "old program");

  server.answer("/ostrel-0.1.6", Answer{200, "new program"});
  // The same id works again without a new check, since only success uses it up.
  auto installed = call("updater|download_and_install", args);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(executable_text(), "new program");
}

TEST_F(UpdateCommandsTest, NoUpdateAndFailures) {
  server.answer(kFeedPath, Answer{204, ""});
  auto none = call("check_desktop_update", {{"apiBase", server.url()}});
  ASSERT_TRUE(none) << none.error();
  // No update is a successful null, not an error.
  EXPECT_EQ(*none, nullptr);

  // Deep nesting is refused by the reader before anything recursive could see it.
  server.answer(kFeedPath, Answer{200, std::string(300'000, '[') + std::string(300'000, ']')});
  auto deep = call("check_desktop_update", {{"apiBase", server.url()}});
  ASSERT_FALSE(deep);
  EXPECT_TRUE(deep.error().starts_with("更新清单无效: 不是有效的 JSON: recursion limit exceeded"))
      << deep.error();

  struct Case {
    const char* command;
    json args;
    std::string error;
  };
  // Argument errors name the command and the key. A null apiBase counts as missing, while the
  // number 5 has the wrong type. " / " is empty once spaces and slash are trimmed. 4294967296 is
  // one more than a u32 can hold, so it is refused as a type and not cut down to 0. 77 is well
  // formed but was never given out in this test.
  const Case cases[] = {
      {"check_desktop_update", {{"apiBase", " / "}}, "api_base 为空"},
      {"check_desktop_update", {{"apiBase", "ostrel.app"}}, "更新端点无效: Bad scheme"},
      {"check_desktop_update", json::object(),
       "invalid args `apiBase` for command `check_desktop_update`: missing required key apiBase"},
      {"check_desktop_update",
       {{"apiBase", nullptr}},
       "invalid args `apiBase` for command `check_desktop_update`: missing required key apiBase"},
      {"check_desktop_update",
       {{"apiBase", 5}},
       "invalid args `apiBase` for command `check_desktop_update`: invalid type: expected a "
       "string"},
      {"updater|download_and_install", json::object(),
       "invalid args `rid` for command `updater|download_and_install`: missing required key rid"},
      {"updater|download_and_install",
       {{"rid", -1}},
       "invalid args `rid` for command `updater|download_and_install`: invalid type: expected a "
       "u32 "
       "integer"},
      {"updater|download_and_install",
       {{"rid", 4294967296}},
       "invalid args `rid` for command `updater|download_and_install`: invalid type: expected a "
       "u32 "
       "integer"},
      {"updater|download_and_install",
       {{"rid", "1"}},
       "invalid args `rid` for command `updater|download_and_install`: invalid type: expected a "
       "u32 "
       "integer"},
      {"updater|download_and_install", {{"rid", 77}}, "找不到更新对象 77"},
  };
  for (const auto& c : cases) {
    auto result = call(c.command, c.args);
    ASSERT_FALSE(result) << c.command << " " << c.args.dump();
    EXPECT_EQ(result.error(), c.error) << c.args.dump();
  }
}

TEST_F(UpdateCommandsTest, ConcurrentChecksEachGetTheirOwnObject) {
  offer("new program");
  std::vector<std::future<CommandResult>> answers;
  for (int i = 0; i < 4; ++i) {
    // Shared with the callback, which may run after this round of the loop has ended.
    auto promise = std::make_shared<std::promise<CommandResult>>();
    answers.push_back(promise->get_future());
    dispatcher.start_background("check_desktop_update", {{"apiBase", server.url()}},
                                CallContext{"main"},
                                [promise](CommandResult r) { promise->set_value(std::move(r)); });
  }
  std::set<std::uint32_t> rids;
  for (auto& a : answers) {
    // Waits for that check to finish; the server takes one connection at a time, so the checks
    // overlap while their answers come in turn.
    auto record = a.get();
    ASSERT_TRUE(record) << record.error();
    rids.insert(record->at("rid").get<std::uint32_t>());
  }
  // Four distinct ids: no two checks were given the same object.
  EXPECT_EQ(rids.size(), 4u);
  // Zero is never given out as an id here.
  EXPECT_EQ(rids.count(0), 0u);
}

TEST_F(UpdateCommandsTest, ShuttingDownAbandonsAStalledCheck) {
  // Holds the answer for 60 seconds, far longer than the test should take, so only a cancelled
  // request can end it early.
  server.answer(kFeedPath, Answer{204, "", std::string::npos, 60000});
  std::promise<CommandResult> promise;
  auto answer = promise.get_future();
  dispatcher.start_background("check_desktop_update", {{"apiBase", server.url()}},
                              CallContext{"main"},
                              [&promise](CommandResult r) { promise.set_value(std::move(r)); });
  // Waits up to 2000 × 5 ms, about 10 seconds, until the request has reached the server; otherwise
  // the shutdown could come before the check is stalled.
  for (int i = 0; i < 2000 && server.requested_paths().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Has to return only after the callback has run, since the callback refers to the promise on
  // this stack.
  commands.reset();
  // A wait of zero: the answer must already be there when reset returns.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  auto result = answer.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "检查更新失败: 已取消");
}

}  // namespace
}  // namespace ostrel::update
