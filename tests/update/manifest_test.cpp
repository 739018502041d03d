/*
 * Checks how version texts are parsed and ordered, and how a feed's HTTP status and body become a
 * release, no update or an error. The feed tests hand read_feed_answer a status, a body, the
 * platform "linux-x86_64" and the running version 0.1.5, so nothing here needs a network. The
 * answer has two layers: the outer one holds an error or a result, and the inner one is empty when
 * there is nothing newer. Each test walks a table of cases that share no state.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

#include "error_printer.h"
#include "update/semver.h"

namespace ostrel::update {
namespace {

// The running version for the feed tests: 0.1.6 in a manifest is an update, 0.1.5 and 0.1.4 are
// not.
Version current() {
  return *parse_version("0.1.5");
}

TEST(Semver, ParsesAndOrders) {
  // Each neighbouring pair pins one ordering rule. A numeric pre-release part sorts below a word
  // (alpha.1 before alpha.beta), numbers compare by value (beta.2 before beta.11), and a
  // pre-release comes before its release (rc.1 before 0.1.5). New entries must keep the list
  // ascending.
  const char* ascending[] = {"0.1.4",        "v0.1.5-alpha",  "0.1.5-alpha.1", "0.1.5-alpha.beta",
                             "0.1.5-beta.2", "0.1.5-beta.11", "0.1.5-rc.1",    "0.1.5",
                             "0.1.6",        "0.2.0",         "1.0.0",         "10.0.0"};
  // Twelve entries give eleven pairs; the bound i + 1 keeps ascending[i + 1] inside the array.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto a = parse_version(ascending[i]);
    auto b = parse_version(ascending[i + 1]);
    ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
    EXPECT_LT(compare_versions(*a, *b), 0) << ascending[i] << " < " << ascending[i + 1];
    // The reverse order is checked too, so a comparison that gave a negative result for both
    // orders would fail.
    EXPECT_GT(compare_versions(*b, *a), 0);
  }
  // Build metadata has no weight in the order, so +build.7 compares equal to the plain version.
  EXPECT_EQ(compare_versions(*parse_version("v1.2.3+build.7"), *parse_version("1.2.3")), 0);
  // The text form drops the leading v but keeps the pre-release and build parts.
  EXPECT_EQ(parse_version("v1.2.3-rc.1+b")->text(), "1.2.3-rc.1+b");
  // Too few or too many parts, leading zeros, empty identifiers, a capital V and a leading space
  // are all refused; the error carries the input unchanged as its subject.
  for (const char* bad : {"", "v", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01",
                          "1.2.3+", "V1.2.3", " 1.2.3", "1..3"}) {
    EXPECT_EQ(parse_version(bad).error(), (Error{Errc::version_invalid, bad, {}}));
  }
}

TEST(FeedAnswer, OffersANewerRelease) {
  struct Case {
    const char* name;
    const char* body;
    const char* url;
    const char* signature;
  };
  const Case cases[] = {
      {"platform map",
       R"({"version":"0.1.6","notes":"修复","pub_date":"2026-01-01T00:00:00Z","platforms":{
           "darwin-aarch64":{"url":"https://x/mac","signature":"sigmac"},
           "linux-x86_64":{"url":"https://x/linux","signature":"siglinux"}}})",
       "https://x/linux", "siglinux"},
      {"flat",
       R"({"version":"v0.2.0","url":"https://x/flat","signature":"sigflat","forceUpdate":true})",
       "https://x/flat", "sigflat"},
  };
  for (const auto& c : cases) {
    auto answer = read_feed_answer(200, c.body, "linux-x86_64", current());
    ASSERT_TRUE(answer.has_value()) << c.name << ": " << answer.error();
    // An empty inner value would mean no update; it must be ruled out before the double
    // dereference below.
    ASSERT_TRUE(answer->has_value()) << c.name;
    const Release& r = **answer;
    EXPECT_EQ(r.url, c.url) << c.name;
    EXPECT_EQ(r.signature, c.signature) << c.name;
    // The raw manifest is kept member for member, in the feed's order.
    EXPECT_EQ(r.raw.dump(), nlohmann::ordered_json::parse(c.body).dump()) << c.name;
  }
  // The double dereference yields a value of its own, so flat outlives the temporary answer.
  auto flat = **read_feed_answer(200, cases[1].body, "linux-x86_64", current());
  EXPECT_EQ(flat.version.text(), "0.2.0");
  EXPECT_FALSE(flat.notes.has_value());
  // A member the reader has no field for can still be reached through raw.
  EXPECT_EQ(flat.raw.at("forceUpdate"), true);
}

TEST(FeedAnswer, NoUpdate) {
  struct Case {
    long status;
    const char* body;
  };
  // Build metadata does not make a version newer: v0.1.5+other-build still counts as the running
  // 0.1.5.
  const Case cases[] = {
      {204, ""},
      {200, R"({"version":"0.1.5","url":"https://x/a","signature":"s"})"},
      {200, R"({"version":"v0.1.5+other-build","url":"https://x/a","signature":"s"})"},
      {200, R"({"version":"0.1.4","url":"https://x/a","signature":"s"})"},
      // Not newer, so a missing platform entry does not matter.
      {200, R"({"version":"0.1.5","platforms":{}})"},
  };
  for (const auto& c : cases) {
    auto answer = read_feed_answer(c.status, c.body, "linux-x86_64", current());
    ASSERT_TRUE(answer.has_value()) << c.body << ": " << answer.error();
    EXPECT_FALSE(answer->has_value()) << c.body;
  }
}

TEST(FeedAnswer, Errors) {
  struct Case {
    long status;
    const char* body;
    Errc code;
    std::string subject;
    std::string detail;  // a JSON error: only that there is the reader's text
  };
  // The version is judged first: {"version":"latest"} also lacks a url, yet the version is what
  // gets reported. The subject names the place or the bad value and the detail names the member,
  // so a platform entry without a url gives "platforms.linux-x86_64" and "url". A missing
  // signature and an empty one have different codes, and a byte that is not valid UTF-8 makes the
  // whole body not JSON.
  const Case cases[] = {
      {500, "oops", Errc::feed_status, "", "500"},
      {404, "", Errc::feed_status, "", "404"},
      {200, "not json", Errc::manifest_not_json, "", "?"},
      {200, "[1,2]", Errc::manifest_not_object, "", ""},
      {200, R"({"url":"https://x","signature":"s"})", Errc::manifest_member_missing, "", "version"},
      {200, R"({"version":16})", Errc::manifest_member_not_text, "", "version"},
      {200, R"({"version":"latest"})", Errc::manifest_version_invalid, "latest", ""},
      {200, R"({"version":"0.1.6","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})",
       Errc::manifest_no_platform, "linux-x86_64", ""},
      {200, R"({"version":"0.1.6","platforms":[]})", Errc::manifest_not_object, "platforms", ""},
      {200, R"({"version":"0.1.6","platforms":{"linux-x86_64":{"signature":"s"}}})",
       Errc::manifest_member_missing, "platforms.linux-x86_64", "url"},
      {200, R"({"version":"0.1.6","url":"https://x"})", Errc::manifest_member_missing, "",
       "signature"},
      {200, R"({"version":"0.1.6","url":"https://x","signature":""})", Errc::manifest_member_empty,
       "", "signature"},
      {200, R"({"version":"0.1.6","notes":5,"url":"https://x","signature":"s"})",
       Errc::manifest_member_not_text, "", "notes"},
      {200, "{\"version\":\"0.1.6\",\"notes\":\"\xff\",\"url\":\"https://x\",\"signature\":\"s\"}",
       Errc::manifest_not_json, "", "?"},
  };
  for (const auto& c : cases) {
    auto answer = read_feed_answer(c.status, c.body, "linux-x86_64", current());
    ASSERT_FALSE(answer.has_value()) << c.body;
    EXPECT_EQ(answer.error().code, c.code) << c.body << ": " << answer.error();
    EXPECT_EQ(answer.error().subject, c.subject) << c.body;
    // The "?" marker stands for wording that belongs to the JSON reader, so only its presence is
    // checked.
    if (c.detail == "?")
      EXPECT_FALSE(answer.error().detail.empty()) << c.body;
    else
      EXPECT_EQ(answer.error().detail, c.detail) << c.body;
  }
}

}  // namespace
}  // namespace ostrel::update
