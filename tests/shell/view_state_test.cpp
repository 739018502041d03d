/*
 * Checks KeptViewState, which holds one view per window label and a single usage record shared by
 * all windows. Reports come in from pages through keep, or through the command that wraps it,
 * while synced and failed bring in the shell's own results. The time of the check decides which
 * usage stands, and for_page puts the shared usage and a window's own view back together.
 */
#include "shell/view_state.h"

#include <gtest/gtest.h>

#include "surface/names.h"

namespace ostrel::shell {
namespace {

using Json = nlohmann::ordered_json;

// A sync that succeeded: both times are equal and there is no failure. A later failed check moves
// only checkedAt.
Json usage_at(double checked_at, int balance) {
  return Json{{"record", {{"balance", balance}}},
              {"syncedAt", checked_at},
              {"checkedAt", checked_at},
              {"failure", nullptr}};
}

TEST(KeptViewState, HandsEachWindowItsOwnViewAndTheSharedUsage) {
  KeptViewState kept;
  EXPECT_TRUE(kept.for_page("main").is_null());
  const Json view{{"signedIn", true}, {"statusText", "已清除 Codex 配置（已还原备份）"}};
  ASSERT_TRUE(kept.keep("main", Json{{"usage", usage_at(100, 5)}, {"view", view}}));
  // The parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(kept.for_page("main"), (Json{{"usage", usage_at(100, 5)}, {"view", view}}));
  // This window never reported a view, so it gets the shared usage and no view key.
  EXPECT_EQ(kept.for_page("tray-panel"), (Json{{"usage", usage_at(100, 5)}}));
}

// Whose sync stands: the latest to end, the page's or the shell's own.
TEST(KeptViewState, TheLatestSyncStands) {
  KeptViewState kept;
  int changes = 0;
  kept.on_change([&](const KeptViewState&) { ++changes; });
  ASSERT_TRUE(kept.keep("main", Json{{"usage", usage_at(100, 5)}}));
  kept.synced(Json{{"balance", 7}}, 200);
  // Checked at 150, before the sync at 200: the report is accepted as valid, but balance 7 stays.
  ASSERT_TRUE(kept.keep("main", Json{{"usage", usage_at(150, 6)}}));
  EXPECT_EQ(kept.usage()["record"]["balance"], 7);
  ASSERT_TRUE(kept.keep("tray-panel", Json{{"usage", usage_at(300, 8)}}));
  EXPECT_EQ(kept.usage()["record"]["balance"], 8);
  // A report that changes nothing is no change.
  ASSERT_TRUE(kept.keep("tray-panel", Json{{"usage", usage_at(300, 8)}}));
  // The usages of 100, 200 and 300 count; the late one of 150 and the repeated one do not.
  EXPECT_EQ(changes, 3);
}

TEST(KeptViewState, AFailedSyncKeepsTheRecordItCouldNotRenewAndTheRefusedKey) {
  KeptViewState kept;
  Json refused = usage_at(100, 5);
  refused["failure"] = {{"reason", "API key 无效"}, {"keyRefused", true}};
  ASSERT_TRUE(kept.keep("main", Json{{"usage", refused}}));
  kept.failed("用量查询失败（HTTP 502）", 200);
  // Only checkedAt and the reason are new. The balance and syncedAt stay from 100, and keyRefused
  // is carried over from the earlier failure.
  EXPECT_EQ(kept.usage(),
            (Json{{"record", {{"balance", 5}}},
                  {"syncedAt", 100},
                  {"checkedAt", 200},
                  {"failure", {{"reason", "用量查询失败（HTTP 502）"}, {"keyRefused", true}}}}));
  kept.synced(nullptr, 300);
  kept.failed("down", 400);
  // The sync at 300 cleared the earlier failure, so there is no refused key left to carry over.
  EXPECT_EQ(kept.usage()["failure"]["keyRefused"], false);
  EXPECT_TRUE(kept.usage()["record"].is_null());
  EXPECT_EQ(kept.usage()["syncedAt"], 300);
}

TEST(KeptViewState, TheCommandRefusesAReportOfAnotherShape) {
  KeptViewState kept;
  commands::CommandSet set;
  add_view_state_commands(set, kept);
  const commands::CallContext main{.window_label = "main"};
  // In turn: not an object, a usage without checkedAt, a checkedAt that is text, a failure that is
  // text, and a view that is text.
  for (const Json& bad :
       {Json::array(), Json{{"usage", {{"record", nullptr}}}},
        Json{{"usage", {{"checkedAt", "now"}}}},
        Json{{"usage", {{"checkedAt", 1}, {"failure", "x"}}}}, Json{{"view", "x"}}}) {
    SCOPED_TRACE(bad.dump());
    auto refused = set.call(surface::kAppKeepViewState, bad, main);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "shell.view_report_invalid");
  }
  // A refused report must leave nothing behind, not even in part.
  EXPECT_TRUE(kept.for_page("main").is_null());
  ASSERT_TRUE(set.call(surface::kAppKeepViewState, Json{{"view", {{"signedIn", false}}}}, main));
  EXPECT_EQ(kept.view("main"), (Json{{"signedIn", false}}));
}

}  // namespace
}  // namespace ostrel::shell
