// The quota warning's rules: which notice a usage and the shown record call for, what is
// kept after it, and the ISO week the record belongs to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "account_usage/quota_warning.h"

namespace ostrel::account_usage {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono;

// The week the decision table treats as the current one; a stored record with another week is
// ignored.
constexpr const char* kWeek = "2026-W51";
const std::string kLow20 = "本周额度剩余不足 20%";
const std::string kLow5 = "本周额度即将用尽（剩余不足 5%）";

// One case of the decision table. Usage and stored record are JSON text parsed in the loop, where
// the text null means there is none.
struct Row {
  const char* name;
  const char* usage;
  const char* stored;
  // The notice's threshold and body, and the thresholds kept after it; threshold 0: no notice.
  int threshold;
  // The remaining count as format_token_count writes it, then the rounded percentage.
  const char* body;
  // Compared as a vector, so the order counts: {20, 5} and {5, 20} are different records.
  std::vector<int> after;
};

// A notice is due when the balance is strictly below a fifth or a twentieth of the quota and this
// week's record lacks that threshold. With a quota of 1000000, 200000 gives none, 199999 gives 20,
// 50000 still gives 20 and 49999 gives 5. The 5% notice also marks 20 as shown, so a later top-up
// to 15% does not bring the milder notice.
TEST(QuotaWarning, DecidesEachNoticeOncePerWeekAndThreshold) {
  // The two rows near 2^53 miss their limit by one token: 5 times 1746522549295430 is
  // 8732612746477150 against a quota ending in 151, and 20 times 392915393027107 is
  // 7858307860542140 against one ending in 141. The percentage in the body is rounded separately,
  // so a notice may say 20% for a share just below it, and 9 of 1000 reads <1% although 0.9 would
  // round to 1.
  const std::vector<Row> rows = {
      {"a fifth left", R"({"balance": 200000, "periodQuota": 1000000})", "null", 0, "", {}},
      {"just under a fifth",
       R"({"balance": 199999, "periodQuota": 1000000})",
       "null",
       20,
       "本周剩余 200.0K（20%）",
       {20}},
      {"725K of 5M",
       R"({"balance": 725000, "periodQuota": 5000000})",
       "null",
       20,
       "本周剩余 725K（15%）",
       {20}},
      {"exactly 5%",
       R"({"balance": 50000, "periodQuota": 1000000})",
       "null",
       20,
       "本周剩余 50K（5%）",
       {20}},
      {"just under 5%: straight to the second notice, the first one with it",
       R"({"balance": 49999, "periodQuota": 1000000})",
       "null",
       5,
       "本周剩余 50.0K（5%）",
       {20, 5}},
      {"nothing left",
       R"({"balance": 0, "periodQuota": 1000000})",
       "null",
       5,
       "本周剩余 0（0%）",
       {20, 5}},
      {"a few tokens",
       R"({"balance": 9, "periodQuota": 1000})",
       "null",
       5,
       "本周剩余 9（<1%）",
       {20, 5}},
      // Floating point would call these a fifth and a twentieth exactly.
      {"just under a fifth of a count near 2^53",
       R"({"balance": 1746522549295430, "periodQuota": 8732612746477151})",
       "null",
       20,
       "本周剩余 1746522549.3M（20%）",
       {20}},
      {"just under a twentieth of a count near 2^53",
       R"({"balance": 392915393027107, "periodQuota": 7858307860542141})",
       "null",
       5,
       "本周剩余 392915393.0M（5%）",
       {20, 5}},
      {"counts that are not whole",
       R"({"balance": "1.5", "periodQuota": 10})",
       "null",
       20,
       "本周剩余 1.5（15%）",
       {20}},
      {"more left than the week's quota",
       R"({"balance": 2000000, "periodQuota": 1000000})",
       "null",
       0,
       "",
       {}},
      {"no weekly quota", R"({"balance": 5})", "null", 0, "", {}},
      {"a quota of 0", R"({"balance": 0, "periodQuota": 0})", "null", 0, "", {}},
      {"no usage record", "null", "null", 0, "", {}},
      {"the record of last week counts for nothing",
       R"({"balance": 150000, "periodQuota": 1000000})",
       R"({"week": "2026-W50", "shown": [20, 5]})",
       20,
       "本周剩余 150K（15%）",
       {20}},
      {"20% already shown this week",
       R"({"balance": 150000, "periodQuota": 1000000})",
       R"({"week": "2026-W51", "shown": [20]})",
       0,
       "",
       {}},
      {"20% shown, now 5% is due",
       R"({"balance": 30000, "periodQuota": 1000000})",
       R"({"week": "2026-W51", "shown": [20]})",
       5,
       "本周剩余 30K（3%）",
       {20, 5}},
      {"both shown",
       R"({"balance": 30000, "periodQuota": 1000000})",
       R"({"week": "2026-W51", "shown": [20, 5]})",
       0,
       "",
       {}},
      {"after the 5% notice a top-up within the week stays quiet",
       R"({"balance": 150000, "periodQuota": 1000000})",
       R"({"week": "2026-W51", "shown": [20, 5]})",
       0,
       "",
       {}},
      {"a record that is no object",
       R"({"balance": 150000, "periodQuota": 1000000})",
       R"("garbage")",
       20,
       "本周剩余 150K（15%）",
       {20}},
      {"a record without its week",
       R"({"balance": 150000, "periodQuota": 1000000})",
       R"({"shown": [20]})",
       20,
       "本周剩余 150K（15%）",
       {20}},
      {"a record whose thresholds are no list",
       R"({"balance": 150000, "periodQuota": 1000000})",
       R"({"week": "2026-W51", "shown": 20})",
       20,
       "本周剩余 150K（15%）",
       {20}},
      {"thresholds that are not numbers are dropped, the others kept",
       R"({"balance": 150000, "periodQuota": 1000000})",
       R"({"week": "2026-W51", "shown": ["20", 5, 5, 7]})",
       20,
       "本周剩余 150K（15%）",
       {5, 20}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto decision = quota_decision(Json::parse(row.usage), kWeek, Json::parse(row.stored));
    // Without a notice there is no decision at all, hence no new record to store; the row's body
    // and thresholds are not looked at.
    if (row.threshold == 0) {
      EXPECT_EQ(decision, std::nullopt);
      continue;
    }
    // Stops the test before an empty optional is dereferenced below.
    ASSERT_TRUE(decision);
    EXPECT_EQ(decision->notice, (QuotaNotice{.threshold = row.threshold,
                                             .title = row.threshold == 5 ? kLow5 : kLow20,
                                             .body = row.body}));
    // In the table's last row the stored list ["20", 5, 5, 7] ends as {5, 20}: the text, the
    // repeated 5 and the 7 are gone, and the new 20 is added at the end.
    EXPECT_EQ(decision->after, (ShownRecord{.week = kWeek, .shown = row.after}));
  }
}

TEST(QuotaWarning, KeepsTheRecordInThePagesShape) {
  const ShownRecord record{.week = "2026-W07", .shown = {20, 5}};
  // Comparing the dumped text fixes the member order, week before shown, and the thresholds in
  // their given order, unsorted. The next check reads the same JSON back into an equal record.
  EXPECT_EQ(shown_json(record).dump(), R"({"week":"2026-W07","shown":[20,5]})");
  EXPECT_EQ(read_shown(shown_json(record)), record);
}

// The cases cluster around New Year, where the week's year and the calendar year differ. 1 January
// 2027 is a Friday whose week has its Thursday on 31 December 2026, so it is 2026-W53; 30 December
// 2024 is a Monday whose Thursday is 2 January 2025, so it is 2025-W01.
TEST(IsoWeek, CountsWeeksFromMondayInTheYearOfTheirThursday) {
  const std::vector<std::pair<year_month_day, const char*>> cases = {
      {2026y / February / 11, "2026-W07"}, {2026y / December / 16, "2026-W51"},
      {2026y / December / 20, "2026-W51"},  // Sunday
      {2026y / December / 21, "2026-W52"},  // Monday
      {2026y / December / 31, "2026-W53"}, {2027y / January / 1, "2026-W53"},
      {2027y / January / 4, "2027-W01"},   {2020y / December / 31, "2020-W53"},
      {2021y / January / 3, "2020-W53"},   {2024y / December / 30, "2025-W01"},
      {2025y / December / 29, "2026-W01"},
  };
  for (const auto& [date, week] : cases)
    EXPECT_EQ(iso_week(date), week)
        << static_cast<int>(date.year()) << "-" << static_cast<unsigned>(date.month()) << "-"
        << static_cast<unsigned>(date.day());
}

TEST(IsoWeek, TakesAMomentInLocalTime) {
  const char* saved = std::getenv("TZ");
  // Copied into a string because the pointer from getenv may no longer be valid once setenv
  // changes the variable.
  const std::optional<std::string> old = saved ? std::optional<std::string>(saved) : std::nullopt;
  // Sunday noon in UTC is already Monday in UTC+14.
  ::setenv("TZ", "XST-14", 1);
  ::tzset();
  // POSIX zone strings count hours west of UTC, so -14 means 14 hours ahead. Noon on Sunday the
  // 20th becomes 02:00 on Monday the 21st, the first day of W52; read in UTC it would still be
  // W51.
  const auto sunday_noon_utc = sys_days{2026y / December / 20} + 12h;
  // An EXPECT lets the test go on after a mismatch; an ASSERT would return here and leave the
  // changed time zone to later tests in the process.
  EXPECT_EQ(iso_week(sunday_noon_utc), "2026-W52");
  if (old)
    ::setenv("TZ", old->c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace ostrel::account_usage
