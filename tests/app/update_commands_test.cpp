/*
 * Drives the update commands through a CommandSet against a local server that plays both the feed
 * and the download host. A check reads the manifest and returns a record with a rid; an install
 * takes that rid from the same window and replaces a temporary program file. The tests share the
 * fixture's signing key, server and event list, and must set an answer on the server before making
 * the call that fetches it.
 */
#include "app/update_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <set>
#include <sstream>

#include "local_server.h"
#include "signing_fixture.h"
#include "update/messages.h"
#include "update/updater_config.h"

namespace ostrel::app {
namespace {

namespace fs = std::filesystem;
using commands::CallContext;
using commands::CommandMode;
using commands::CommandResult;
using nlohmann::json;
namespace testing = update::testing;
using testing::Answer;

// The last three parts are the target, arch and current version that SetUp puts in the config, so
// the two must change together.
constexpr const char* kFeedPath = "/api/codex/desktop/update/linux/x86_64/0.1.5";

// The events a call sent to its caller.
struct Event {
  std::string window, event;
  json payload;
};

// The base is spelled ::testing::Test because plain testing is an alias for the update helpers
// here. Members are destroyed in reverse order, so commands goes before the set it was added to
// and the server it talks to.
class UpdateCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir = (fs::temp_directory_path() / "ostrel-update-cmd-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so dir names the real folder only after this call.
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    root = dir;
    executable = root / "ostrel";
    // The unnamed stream closes at the end of the statement, so the text is on disk before a
    // command can replace the file.
    std::ofstream(executable) << "old program";
    key = testing::make_key();
    update::UpdaterConfig config;
    config.public_key = key.public_key_base64();
    config.target = "linux";
    config.arch = "x86_64";
    config.current_version = "0.1.5";
    commands = std::make_unique<UpdateCommands>(config, executable);
    commands->add_to(set);
  }
  void TearDown() override { fs::remove_all(root); }

  // Offers `program` as 0.1.6; gives the feed's answer, its members in no sorted order.
  std::string offer(const std::string& program, const std::string& extra = "") {
    server.answer("/ostrel-0.1.6", Answer{200, program});
    // The signature covers the program's bytes together with "version:0.1.6", so the program, the
    // version and the key have to match what is served. A non-empty `extra` must be whole members
    // with a trailing comma, such as "forceUpdate":true, or the manifest is not JSON.
    std::string manifest = R"({"version":"v0.1.6","notes":"修复了一些问题",)" + extra +
                           R"("pub_date":"2026-12-01T00:00:00Z","platforms":{"linux-x86_64":{)" +
                           R"("url":")" + server.url("/ostrel-0.1.6") + R"(","signature":")" +
                           testing::sign(key, program, "version:0.1.6") + R"("}}})";
    server.answer(kFeedPath, Answer{200, manifest});
    return manifest;
  }

  // Both pointers are kept as given, so the label and the flag must outlive the call. A null
  // `cancelled` means the call is given no flag to watch.
  CallContext context(const char* window = "main", const std::atomic<bool>* cancelled = nullptr) {
    return CallContext{.window_label = window,
                       .emit_to_caller =
                           [this, window](std::string_view event, const json& payload) {
                             // Calls can run on several threads at once, as in the concurrent
                             // test, and they share this one list.
                             std::lock_guard lock(mutex);
                             events.push_back({window, std::string(event), payload});
                           },
                       .cancelled = cancelled};
  }
  CommandResult call(const char* name, const json& args, const char* window = "main") {
    return set.call(name, args, context(window));
  }

  std::string executable_text() {
    std::ifstream in(executable);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path root;
  fs::path executable;
  std::mutex mutex;
  std::vector<Event> events;
  testing::TestKey key;
  testing::LocalServer server;
  commands::CommandSet set;
  std::unique_ptr<UpdateCommands> commands;
};

TEST_F(UpdateCommandsTest, OffersTheUpdateAndInstallsItForTheCallingWindow) {
  // 100 * 1024 is 102,400 bytes, the figure the last progress event must show as both downloaded
  // and total.
  const std::string program(100 * 1024, 'P');
  const std::string manifest = offer(program, R"("forceUpdate":true,)");
  ASSERT_EQ(set.find("check_desktop_update")->mode, CommandMode::background);
  ASSERT_EQ(set.find("updater|download_and_install")->mode, CommandMode::background);

  // The blanks and the final slash have to be dropped for the request to reach kFeedPath, the path
  // the server has an answer for.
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
  // The refusal must leave the update object in place, because the next call uses the same rid
  // from "main" and has to succeed.
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error().code, "update.update_not_found");

  auto installed = call("updater|download_and_install", {{"rid", rid}});
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, nullptr);
  EXPECT_EQ(executable_text(), program);

  ASSERT_FALSE(events.empty());
  for (const auto& e : events) {
    EXPECT_EQ(e.window, "main");
    EXPECT_EQ(e.event, "updater://progress");
  }
  EXPECT_EQ(events.back().payload,
            (json{{"downloaded", program.size()}, {"total", program.size()}}));

  // A successful install uses up the rid, so a second one finds nothing. A failed install keeps
  // it, as the next test shows.
  auto again = call("updater|download_and_install", {{"rid", rid}});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, "update.update_not_found");
}

TEST_F(UpdateCommandsTest, AFailedInstallCanBeTriedAgain) {
  offer("new program");
  auto record = call("check_desktop_update", {{"apiBase", server.url()}});
  ASSERT_TRUE(record) << record.error();
  // One rid serves both attempts, so a retry needs no second check.
  const json args = {{"rid", record->at("rid")}};

  // Changes the answer for the download path and leaves the manifest alone, so both attempts are
  // for the same signed update.
  server.answer("/ostrel-0.1.6", Answer{200, "new program", 3});
  auto failed = call("updater|download_and_install", args);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "update.download_failed") << failed.error();
  // A failed download must leave the installed program as it was.
  EXPECT_EQ(executable_text(), "old program");

  server.answer("/ostrel-0.1.6", Answer{200, "new program"});
  auto installed = call("updater|download_and_install", args);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(executable_text(), "new program");
}

TEST_F(UpdateCommandsTest, NoUpdateAndFailures) {
  // A 204 means there is no update: the call succeeds with null and gives out no rid.
  server.answer(kFeedPath, Answer{204, ""});
  auto none = call("check_desktop_update", {{"apiBase", server.url()}});
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, nullptr);

  // Deep nesting is refused by the reader before anything recursive could see it.
  server.answer(kFeedPath, Answer{200, std::string(300'000, '[') + std::string(300'000, ']')});
  auto deep = call("check_desktop_update", {{"apiBase", server.url()}});
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().code, "update.manifest_not_json") << deep.error();

  struct Case {
    const char* command;
    json args;
    std::string error;  // the code, and for an argument the decoder's reason after it
  };
  // " / " is empty once its blanks and slash are gone, while "ostrel.app" has text but no scheme.
  // 4294967296 is 2^32, one more than a u32 can hold. 77 is a valid u32, but this test was never
  // given a rid, so it reaches the lookup and fails there.
  const Case cases[] = {
      {"check_desktop_update", {{"apiBase", " / "}}, "update.api_base_empty"},
      {"check_desktop_update", {{"apiBase", "ostrel.app"}}, "update.endpoint_invalid"},
      {"check_desktop_update", json::object(),
       "commands.missing_argument: missing required key apiBase"},
      {"check_desktop_update",
       {{"apiBase", nullptr}},
       "commands.invalid_argument: invalid type: null, expected a "
       "string"},
      {"check_desktop_update",
       {{"apiBase", 5}},
       "commands.invalid_argument: invalid type: integer `5`, "
       "expected a string"},
      {"updater|download_and_install", json::object(),
       "commands.missing_argument: missing required key rid"},
      {"updater|download_and_install",
       {{"rid", -1}},
       "commands.invalid_argument: invalid value: integer "
       "`-1`, expected u32"},
      {"updater|download_and_install",
       {{"rid", 4294967296}},
       "commands.invalid_argument: invalid value: integer "
       "`4294967296`, expected u32"},
      {"updater|download_and_install",
       {{"rid", "1"}},
       "commands.invalid_argument: invalid type: string "
       "\"1\", expected u32"},
      {"updater|download_and_install", {{"rid", 77}}, "update.update_not_found"},
  };
  for (const auto& c : cases) {
    auto result = call(c.command, c.args);
    ASSERT_FALSE(result) << c.command << " " << c.args.dump();
    const auto& rejection = result.error();
    // Several argument errors share one code, so the detail is joined on to tell them apart. Other
    // rejections are compared by code, or by text when the code is empty.
    const std::string got = rejection.code.starts_with("commands.")
                                ? rejection.code + ": " + rejection.detail
                                : (rejection.code.empty() ? rejection.text : rejection.code);
    EXPECT_EQ(got, c.error) << c.args.dump();
  }
}

TEST_F(UpdateCommandsTest, ConcurrentChecksEachGetTheirOwnObject) {
  offer("new program");
  std::vector<std::future<CommandResult>> answers;
  for (int i = 0; i < 4; ++i) {
    // launch::async forces a thread for each check. The default policy may defer the work until
    // get(), which would run the checks one after another.
    answers.push_back(std::async(std::launch::async, [this] {
      return call("check_desktop_update", {{"apiBase", server.url()}});
    }));
  }
  std::set<std::uint32_t> rids;
  for (auto& a : answers) {
    auto record = a.get();
    ASSERT_TRUE(record) << record.error();
    rids.insert(record->at("rid").get<std::uint32_t>());
  }
  // The set drops duplicates, so four entries mean that no two checks were given the same rid.
  EXPECT_EQ(rids.size(), 4u);
  EXPECT_EQ(rids.count(0), 0u);
}

TEST_F(UpdateCommandsTest, TheHostsCancelAbandonsAStalledCheck) {
  server.answer(kFeedPath, Answer{204, "", std::string::npos, 60000});
  std::atomic<bool> cancelled{false};
  // `answer` is declared after `cancelled` and so is destroyed first. Its destructor waits for the
  // thread, which keeps the flag alive for as long as the call may read it.
  auto answer = std::async(std::launch::async, [&] {
    return set.call("check_desktop_update", {{"apiBase", server.url()}},
                    context("main", &cancelled));
  });
  // Waits for the request to arrive, for about 2000 * 5 ms = 10 s at most, so that the cancel
  // meets a check already in progress and not one that has yet to start.
  for (int i = 0; i < 2000 && server.requested_paths().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  cancelled = true;
  auto result = answer.get();
  ASSERT_FALSE(result);
  // The rejection carries the code beside the catalogue's text and the text without its heading.
  const update::Error error{update::Errc::check_failed, "http.cancelled", {}};
  EXPECT_EQ(result.error(), (commands::Rejection("update.check_failed", update::message(error),
                                                 update::message_detail(error))));
}

}  // namespace
}  // namespace ostrel::app
