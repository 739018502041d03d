// The meter's rules against the page's own table of cases, and the token-count text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "account_usage/meter.h"
#include "json/messages.h"
#include "json/reader.h"

namespace ostrel::account_usage {
namespace {

using Json = nlohmann::ordered_json;

// The table is read from a path fixed at build time. The assertions before the loop make a
// missing, malformed or empty table fail the test; without them the loop could run zero times and
// pass with nothing checked.
TEST(UsageMeter, AnswersEveryRowOfThePagesTable) {
  std::ifstream in(OSTREL_METER_CASES);
  ASSERT_TRUE(in) << OSTREL_METER_CASES;
  std::stringstream text;
  text << in.rdbuf();
  auto cases = json::parse_value(text.str());
  ASSERT_TRUE(cases) << ostrel::json::message(cases.error());
  ASSERT_TRUE(cases->is_array());
  ASSERT_FALSE(cases->empty());
  for (const Json& row : *cases) {
    // Names the row in a failure message, since the expectations below share the same lines for
    // all rows.
    SCOPED_TRACE(row.at("name").get<std::string>());
    UsageMeter meter = compute_usage_meter(row.at("usage"));
    EXPECT_EQ(meter.display_percent, row.at("displayPercent").get<std::string>());
    EXPECT_EQ(meter.percent, row.at("percent").get<int>());
    EXPECT_EQ(state_name(meter.state), row.at("state").get<std::string>());
  }
}

TEST(UsageMeter, DividesLargeWholeCountsExactly) {
  // Near 2^53 tokens the products must not overflow, and one token short of a whole
  // week is still not 100%.
  const Json half{{"balance", 4503599627370495.0}, {"periodQuota", 9007199254740991.0}};
  // Twice 4503599627370495 is 9007199254740990, one short of the quota, so the share lies just
  // under a half. It still reads 50%, which shows that the text is rounded and not cut off.
  EXPECT_EQ(compute_usage_meter(half).display_percent, "50%");
  EXPECT_EQ(compute_usage_meter(half).state, MeterState::ok);
  const Json almost{{"balance", 9007199254740990.0}, {"periodQuota", 9007199254740991.0}};
  // Plain rounding would turn this share into 100%. The expected 99% pins the exception: a balance
  // below the quota must not read as full.
  EXPECT_EQ(compute_usage_meter(almost).display_percent, "99%");
  // Beyond whole counts the page's floating-point rule applies.
  const Json fractional{{"balance", 2.5}, {"periodQuota", 10}};
  EXPECT_EQ(compute_usage_meter(fractional).display_percent, "25%");
  // Counts near the largest double: the share is taken before the hundredfold.
  const Json huge{{"balance", 1e308}, {"periodQuota", "1e308"}};
  // 1e308 times 100 is past the largest double, about 1.8e308, and would become infinity; dividing
  // first gives 1 and then 100. The quota comes as text here, so numeric strings are covered too.
  EXPECT_EQ(compute_usage_meter(huge).display_percent, "100%");
  // Used: the period's count, else the total.
  EXPECT_EQ(compute_usage_meter(Json{{"totalUsed", 7}, {"periodUsed", nullptr}}).used, 7);
}

// Text counts as a number when all of it, apart from surrounding spaces, is one: "12abc" gives 0,
// not 12. Booleans, null, objects and the spellings of infinity give 0 as well, so a malformed
// field acts like an absent amount and raises no error.
TEST(ReadNumber, ReadsLikeThePage) {
  const std::vector<std::pair<Json, double>> cases = {{5, 5},       {"5000000", 5'000'000},
                                                      {" 42 ", 42}, {"", 0},
                                                      {"12abc", 0}, {"Infinity", 0},
                                                      {"inf", 0},   {"-7.5", -7.5},
                                                      {true, 0},    {Json::object(), 0},
                                                      {nullptr, 0}, {"+3", 3},
                                                      {"-", 0},     {".5", 0.5}};
  for (const auto& [value, number] : cases)
    EXPECT_EQ(read_number(value), number) << value.dump();
}

// Counts are grouped with commas up to 9,999, then scaled to K from 10,000 and to M from
// 1,000,000. The unit is picked before rounding, so 999,950 becomes 1000.0K and not 1M. An exact
// multiple drops its decimal (10K), an inexact one keeps it (1,049,999 gives 1.0M).
TEST(FormatTokenCount, GivesThePagesTexts) {
  // The page's format cases (interface/test/format.test.ts) that are numbers.
  const std::vector<std::pair<double, const char*>> cases = {{999, "999"},
                                                             {9'999, "9,999"},
                                                             {-12'345, "-12,345"},
                                                             {0, "0"},
                                                             {-0.0, "0"},
                                                             {1.23456, "1.235"},
                                                             {10'000, "10K"},
                                                             {10'050, "10.1K"},
                                                             {10'250, "10.3K"},
                                                             {12'345, "12.3K"},
                                                             {999'950, "1000.0K"},
                                                             {999'999, "1000.0K"},
                                                             {1'000'000, "1M"},
                                                             {1'049'999, "1.0M"},
                                                             {1'250'000, "1.3M"},
                                                             {2'000'000, "2M"},
                                                             {2'500'000, "2.5M"},
                                                             {12'345'678, "12.3M"},
                                                             {1'234'567'890'000, "1234567.9M"},
                                                             {0.5, "0.5"},
                                                             {1'000, "1,000"}};
  // The ties matter here: 10,250 is 10.25K and must give 10.3K. A double holds 10.25 exactly, and
  // printf-style rounding to even would give 10.2K.
  for (const auto& [value, text] : cases)
    EXPECT_EQ(format_token_count(value), text) << value;
  // Infinity and NaN have no digits to show, so they read as 0.
  EXPECT_EQ(format_token_count(std::numeric_limits<double>::infinity()), "0");
  EXPECT_EQ(format_token_count(std::numeric_limits<double>::quiet_NaN()), "0");
}

}  // namespace
}  // namespace ostrel::account_usage
