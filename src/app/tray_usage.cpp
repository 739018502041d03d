/*
 * Builds the line from the kept view state by testing cases in order: signed out, not synced, no
 * record, then the full line.
 */
#include "app/tray_usage.h"

#include "account_usage/meter.h"
#include "shell/app_config.h"

namespace ostrel::app {

std::string tray_usage_line(const shell::KeptViewState& kept) {
  using Json = nlohmann::ordered_json;
  const Json& view = kept.view(shell::kMainLabel);
  // A missing signedIn counts as true, so a view that has not reported it goes on to the usage
  // cases.
  if (view.is_object() && view.value("signedIn", true) == false)
    return "未登录 · 打开主窗口授权";
  const Json& usage = kept.usage();
  if (!usage.is_object())
    return "本周用量 · 同步中…";
  const bool failed = usage.value("failure", Json()).is_object();
  const Json record = usage.value("record", Json());
  if (!record.is_object())
    return failed ? "用量获取失败" : "本周用量 · 暂无数据";

  const Json plan = record.value("plan", Json());
  // value() throws on a non-object, hence the test; a missing or null plan ends up as 暂无订阅.
  const Json name = plan.is_object() ? plan.value("name", Json()) : Json();
  const auto meter = account_usage::compute_usage_meter(record);
  std::string line = name.is_string() ? name.get<std::string>() : "暂无订阅";
  line += " · 剩余 " + account_usage::format_token_count(
                           account_usage::read_number(record.value("balance", Json())));
  line += " · " + meter.display_percent;
  if (failed)
    line += " · 同步失败";
  return line;
}

}  // namespace ostrel::app
