/*
 * Decides whether a usage record calls for a low-quota notification, and which thresholds count as
 * shown afterwards. quota_decision takes the notice that quota_notice derives from the meter,
 * checks its threshold against the stored record for the given week, and returns the notice
 * together with the next record. Nothing here keeps state between calls: the week and the stored
 * JSON are passed in, and shown_json gives a record the shape that read_shown accepts.
 */
#include "account_usage/quota_warning.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "account_usage/meter.h"

namespace ostrel::account_usage {
namespace {

using json = nlohmann::ordered_json;

// The page's Number.isSafeInteger.
bool is_safe_integer(double value) {
  return std::floor(value) == value && std::fabs(value) <= 9007199254740991.0;
}

// remaining / quota below `percent`%, exactly for whole counts.
bool below(const UsageMeter& meter, int percent) {
  // A remaining amount above the quota counts as the full quota. The comparison is strict: with 50
  // left of 1000, 5000 < 5000 is false, so exactly 5% still falls under the 20% threshold.
  const double remaining = std::min(meter.remaining, meter.quota);
  if (is_safe_integer(remaining) && is_safe_integer(meter.quota)) {
    // Both are at most 2^53, so a hundred times either stays within 64 bits.
    return static_cast<std::uint64_t>(remaining) * 100 <
           static_cast<std::uint64_t>(percent) * static_cast<std::uint64_t>(meter.quota);
  }
  return remaining * 100 < percent * meter.quota;
}

}  // namespace

std::optional<QuotaNotice> quota_notice(const json& usage) {
  const UsageMeter meter = compute_usage_meter(usage);
  if (meter.state == MeterState::none)
    return std::nullopt;
  int threshold = 0;
  // The tighter threshold goes first, since a share below 5% is below 20% too.
  if (below(meter, 5))
    threshold = 5;
  else if (below(meter, 20))
    threshold = 20;
  else
    return std::nullopt;
  return QuotaNotice{
      .threshold = threshold,
      .title = threshold == 5 ? "本周额度即将用尽（剩余不足 5%）" : "本周额度剩余不足 20%",
      .body =
          "本周剩余 " + format_token_count(meter.remaining) + "（" + meter.display_percent + "）",
  };
}

std::string iso_week(std::chrono::year_month_day date) {
  using namespace std::chrono;
  const sys_days day{date};
  // Monday encodes as 1, so this steps back to the week's Monday and on to its Thursday. Friday
  // 2027-01-01 goes back 4 days and forward 3 to 2026-12-31, which is 364 days after January 1,
  // and 364 / 7 + 1 gives 2026-W53.
  const sys_days thursday = day - days{weekday(day).iso_encoding() - 1} + days{3};
  const year week_year = year_month_day(thursday).year();
  const auto week = (thursday - sys_days{week_year / January / 1}).count() / 7 + 1;
  return fmt::format("{}-W{:02}", static_cast<int>(week_year), week);
}

std::string iso_week(std::chrono::system_clock::time_point moment) {
  using namespace std::chrono;
  const std::time_t seconds = system_clock::to_time_t(moment);
  std::tm local{};
  // Only a moment far outside the calendar has no local time; its UTC date does.
  if (localtime_r(&seconds, &local) == nullptr)
    return iso_week(year_month_day(floor<days>(moment)));
  return iso_week(year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                  day{static_cast<unsigned>(local.tm_mday)});
}

std::optional<ShownRecord> read_shown(const json& stored) {
  if (!stored.is_object())
    return std::nullopt;
  auto week = stored.find("week");
  auto shown = stored.find("shown");
  if (week == stored.end() || !week->is_string() || shown == stored.end() || !shown->is_array())
    return std::nullopt;
  ShownRecord record{.week = week->get<std::string>(), .shown = {}};
  for (const json& threshold : *shown) {
    if (!threshold.is_number())
      continue;
    const double value = threshold.get<double>();
    // Compared as a double, so 20.5 is dropped instead of being truncated to 20.
    if (value == 20 || value == 5)
      record.shown.push_back(static_cast<int>(value));
  }
  return record;
}

json shown_json(const ShownRecord& record) {
  return json{{"week", record.week}, {"shown", record.shown}};
}

std::optional<QuotaDecision> quota_decision(const json& usage, std::string_view week,
                                            const json& stored) {
  auto notice = quota_notice(usage);
  if (!notice)
    return std::nullopt;
  auto record = read_shown(stored);
  // An unreadable record, or one from another week, counts as nothing shown, so both thresholds
  // can fire again.
  if (!record || record->week != week)
    record = ShownRecord{.week = std::string(week), .shown = {}};
  if (std::ranges::find(record->shown, notice->threshold) != record->shown.end())
    return std::nullopt;
  // Below 5% the 20% notice has nothing left to say this week.
  std::vector<int> all = notice->threshold == 5 ? std::vector<int>{20, 5} : record->shown;
  if (notice->threshold == 20)
    all.push_back(20);
  // Repeats carried over from the stored record are removed, keeping the first: a stored [5, 5]
  // plus 20 becomes [5, 20].
  std::vector<int> shown;
  for (int threshold : all) {
    if (std::ranges::find(shown, threshold) == shown.end())
      shown.push_back(threshold);
  }
  return QuotaDecision{.notice = std::move(*notice),
                       .after = {.week = std::string(week), .shown = std::move(shown)}};
}

}  // namespace ostrel::account_usage
