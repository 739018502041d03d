// The quota watch in the running app: a fake platform, a real store and runner, and the usage
// query against a local server.
#include "app/quota_watch.h"

#include <gtest/gtest.h>

#include <chrono>

#include "fake_platform.h"
#include "local_server.h"
#include "support/temp_dir.h"
#include "surface/names.h"

namespace ostrel::app {
namespace {

using Json = nlohmann::ordered_json;
using update::testing::Answer;
using namespace std::chrono_literals;

constexpr const char* kUsagePath = "/api/codex/usage";
const std::string kLow20 = "notify 本周额度剩余不足 20% | 本周剩余 150K（15%）";
const std::string kLow5 = "notify 本周额度即将用尽（剩余不足 5%） | 本周剩余 30K（3%）";

Answer usage_left(int balance) {
  return {200, Json{{"data", {{"balance", balance}, {"periodQuota", 1'000'000}}}}.dump()};
}

class QuotaWatchTest : public ::testing::Test {
 protected:
  QuotaWatchTest() { server.answer(kUsagePath, usage_left(150'000)); }

  void sign_in() { store()->set(surface::kApiKeyStoreKey, "sk-test"); }

  store::KeyValueStore* store() { return *stores.store_for_change(surface::kPagesStoreFile); }

  void start() {
    watch.emplace(
        platform, stores, runner, kept,
        QuotaWatch::Options{.api_base = server.url(), .first_check = 3s, .interval = 30min});
  }

  // Fires the pending check and runs the main loop until `steps` more of its steps ran: the
  // fetched usage, then the system's answer to a notification.
  void check(std::size_t steps) {
    const std::size_t before = platform.main_tasks_run;
    platform.fire_timers();
    ASSERT_TRUE(platform.pump_until([&] { return platform.main_tasks_run >= before + steps; }));
  }

  Json this_week(std::vector<int> shown) const {
    return Json{{"week", account_usage::iso_week(std::chrono::system_clock::now())},
                {"shown", shown}};
  }

  shell::testing::FakePlatform platform;
  update::testing::LocalServer server;
  testing::TempDir dir;
  // Saves are left to the registry's flush: the test reads the store itself.
  store::StoreRegistry stores{dir.path(), [](std::chrono::milliseconds, std::function<void()>) {}};
  shell::KeptViewState kept;
  // Stopped before the server and the platform its fetches reach.
  shell::TaskRunner runner;
  std::optional<QuotaWatch> watch;
};

TEST_F(QuotaWatchTest, ShowsTheNoticeOnceAWeekAndRecordsIt) {
  sign_in();
  start();
  ASSERT_EQ(platform.timers.size(), 1u);
  EXPECT_EQ(platform.timers[0].delay, 3s);

  check(2);
  EXPECT_EQ(platform.log, std::vector<std::string>{kLow20});
  EXPECT_EQ(store()->get(surface::native_only::kQuotaWarningsStoreKey), this_week({20}));
  ASSERT_EQ(platform.timers.size(), 1u);
  EXPECT_EQ(platform.timers[0].delay, 30min);

  check(1);
  EXPECT_EQ(server.requested_paths().size(), 2u);
  EXPECT_EQ(platform.log, std::vector<std::string>{kLow20});
}

TEST_F(QuotaWatchTest, CountsTheRecordThePageKeptAndWarnsAgainBelowFivePercent) {
  dir.write(std::string(surface::kPagesStoreFile),
            Json{{surface::kApiKeyStoreKey, "sk-test"},
                 {surface::native_only::kQuotaWarningsStoreKey, this_week({20})}}
                .dump(),
            0600);
  start();
  check(1);
  EXPECT_TRUE(platform.log.empty());

  server.answer(kUsagePath, usage_left(30'000));
  check(2);
  EXPECT_EQ(platform.log, std::vector<std::string>{kLow5});
  EXPECT_EQ(store()->get(surface::native_only::kQuotaWarningsStoreKey), this_week({20, 5}));
}

TEST_F(QuotaWatchTest, ARefusedNotificationIsNotRecordedAndAskedForAgain) {
  sign_in();
  platform.notification_refusal = "通知未获允许";
  start();
  check(2);
  EXPECT_EQ(platform.log, std::vector<std::string>{kLow20});
  EXPECT_TRUE(store()->get(surface::native_only::kQuotaWarningsStoreKey).is_null());

  platform.notification_refusal.reset();
  check(2);
  EXPECT_EQ(platform.log, (std::vector<std::string>{kLow20, kLow20}));
  EXPECT_EQ(store()->get(surface::native_only::kQuotaWarningsStoreKey), this_week({20}));
}

TEST_F(QuotaWatchTest, ACheckWhileTheSystemHasNotAnsweredAsksNothing) {
  sign_in();
  start();
  check(1);  // the notice is out, its answer still queued
  ASSERT_EQ(platform.log, std::vector<std::string>{kLow20});
  check(1);  // the answer comes; this check let the service be
  EXPECT_EQ(store()->get(surface::native_only::kQuotaWarningsStoreKey), this_week({20}));
  check(1);
  EXPECT_EQ(server.requested_paths().size(), 2u);
  EXPECT_EQ(platform.log, std::vector<std::string>{kLow20});
}

TEST_F(QuotaWatchTest, AFailedFetchIsQuietAndTheNextCheckTriesAgain) {
  sign_in();
  server.answer(kUsagePath, {500, R"({"error": "服务繁忙"})"});
  start();
  check(1);
  EXPECT_TRUE(platform.log.empty());
  EXPECT_EQ(kept.usage()["failure"]["reason"], "服务繁忙");

  server.answer(kUsagePath, usage_left(150'000));
  check(2);
  EXPECT_EQ(platform.log, std::vector<std::string>{kLow20});
  // Each check is a sync of the usage the windows and the tray are shown.
  EXPECT_EQ(kept.usage()["record"]["balance"], 150'000);
  EXPECT_TRUE(kept.usage()["failure"].is_null());
}

TEST_F(QuotaWatchTest, SignedOutItAsksTheServiceNothing) {
  start();
  platform.fire_timers();
  store()->set(surface::kApiKeyStoreKey, "");
  platform.fire_timers();
  ASSERT_EQ(platform.timers.size(), 1u);

  // Signing in is seen by the next check, which is the first to ask.
  sign_in();
  check(2);
  EXPECT_EQ(server.requested_paths(), std::vector<std::string>{kUsagePath});
  EXPECT_EQ(platform.log, std::vector<std::string>{kLow20});
}

TEST_F(QuotaWatchTest, StoppingTheRunnerAbandonsASlowFetch) {
  sign_in();
  server.answer(kUsagePath, {200, "{}", std::string::npos, 20'000});
  start();
  platform.fire_timers();
  ASSERT_TRUE(platform.pump_until([&] { return !server.requested_paths().empty(); }));

  const auto started = std::chrono::steady_clock::now();
  runner.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  // The abandoned fetch leaves nothing for the main loop.
  platform.pump_until([] { return true; });
  EXPECT_EQ(platform.main_tasks_run, 0u);
}

}  // namespace
}  // namespace ostrel::app
