/*
 * Checks the tray's usage line against a table of shell reports. Each row builds a report from an
 * optional view and an optional usage. A fresh KeptViewState keeps it under the label "main", and
 * tray_usage_line turns that state into the text compared.
 */
#include "app/tray_usage.h"

#include <gtest/gtest.h>

namespace ostrel::app {
namespace {

using Json = nlohmann::ordered_json;

// 3,200,000 left of 5,000,000 gives the "3.2M" and the "64%" in the expected lines.
const Json kRecord{
    {"balance", 3'200'000}, {"periodQuota", 5'000'000}, {"plan", {{"name", "Pro 周卡"}}}};

Json usage(Json record, bool failed) {
  return Json{{"record", std::move(record)},
              {"syncedAt", 1},
              {"checkedAt", 2},
              {"failure", failed ? Json{{"reason", "服务暂时不可用"}} : Json()}};
}

TEST(TrayUsageLine, SaysWhatThePanelWould) {
  struct Row {
    const char* name;
    Json view;
    Json usage;
    std::string line;
  };
  const Row rows[] = {
      {"nothing yet", nullptr, nullptr, "本周用量 · 同步中…"},
      {"signed out", {{"signedIn", false}}, usage(kRecord, false), "未登录 · 打开主窗口授权"},
      {"synced", {{"signedIn", true}}, usage(kRecord, false), "Pro 周卡 · 剩余 3.2M · 64%"},
      {"the last sync failed", nullptr, usage(kRecord, true),
       "Pro 周卡 · 剩余 3.2M · 64% · 同步失败"},
      {"no plan", nullptr, usage(Json{{"balance", 0}, {"periodQuota", 1000}}, false),
       "暂无订阅 · 剩余 0 · 0%"},
      {"no record", nullptr, usage(nullptr, false), "本周用量 · 暂无数据"},
      {"failed with no record", nullptr, usage(nullptr, true), "用量获取失败"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    shell::KeptViewState kept;
    Json report = Json::object();
    // A null in the row means the report lacks that key, so "nothing yet" keeps an empty object.
    if (!row.view.is_null())
      report["view"] = row.view;
    if (!row.usage.is_null())
      report["usage"] = row.usage;
    ASSERT_TRUE(kept.keep("main", report));
    EXPECT_EQ(tray_usage_line(kept), row.line);
  }
}

}  // namespace
}  // namespace ostrel::app
