// The warning before the week's quota runs out: one desktop notification per ISO week and
// threshold when the remaining share falls below 20%, and again below 5%. Only the rules live
// here; the desktop app's quota watch fetches the usage, shows the notice and keeps the record.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::account_usage {

// How often the running app looks at the week's usage.
inline constexpr std::chrono::minutes kQuotaCheckInterval{30};

struct QuotaNotice {
  int threshold = 0;  // 20 or 5
  std::string title;
  std::string body;
  bool operator==(const QuotaNotice&) const = default;
};

// Which thresholds were shown in which week.
struct ShownRecord {
  std::string week;
  std::vector<int> shown;
  bool operator==(const ShownRecord&) const = default;
};

struct QuotaDecision {
  QuotaNotice notice;
  ShownRecord after;  // to be stored once the notice was shown
  bool operator==(const QuotaDecision&) const = default;
};

// The notice a usage record (the `data` of the usage reply) calls for, with the meter's
// texts; none when the week has a fifth or more left or no quota.
[[nodiscard]] std::optional<QuotaNotice> quota_notice(const nlohmann::ordered_json& usage);

// The ISO week of a date, "2026-W07": weeks start on Monday and belong to the year of
// their Thursday.
[[nodiscard]] std::string iso_week(std::chrono::year_month_day date);
// The ISO week of a moment in local time, where the user's week starts.
[[nodiscard]] std::string iso_week(std::chrono::system_clock::time_point moment);

// A stored record; anything else (absent, another shape) is none. Thresholds other than 20
// and 5 are dropped.
[[nodiscard]] std::optional<ShownRecord> read_shown(const nlohmann::ordered_json& stored);
[[nodiscard]] nlohmann::ordered_json shown_json(const ShownRecord& record);

// The notice to show now and the record to keep after it was shown, or none when the
// usage calls for no notice or `stored` (read with read_shown) already has it this week.
[[nodiscard]] std::optional<QuotaDecision> quota_decision(const nlohmann::ordered_json& usage,
                                                          std::string_view week,
                                                          const nlohmann::ordered_json& stored);

}  // namespace ostrel::account_usage
