#include "update/manifest.h"

#include <gtest/gtest.h>

#include "update/semver.h"

namespace ostrel::update {
namespace {

Version current() {
  return *parse_version("0.1.5");
}

TEST(Semver, ParsesAndOrders) {
  const char* ascending[] = {"0.1.4",        "v0.1.5-alpha",  "0.1.5-alpha.1", "0.1.5-alpha.beta",
                             "0.1.5-beta.2", "0.1.5-beta.11", "0.1.5-rc.1",    "0.1.5",
                             "0.1.6",        "0.2.0",         "1.0.0",         "10.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto a = parse_version(ascending[i]);
    auto b = parse_version(ascending[i + 1]);
    ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
    EXPECT_LT(compare_versions(*a, *b), 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(compare_versions(*b, *a), 0);
  }
  EXPECT_EQ(compare_versions(*parse_version("v1.2.3+build.7"), *parse_version("1.2.3")), 0);
  EXPECT_EQ(parse_version("v1.2.3-rc.1+b")->text(), "1.2.3-rc.1+b");
  for (const char* bad : {"", "v", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01",
                          "1.2.3+", "V1.2.3", " 1.2.3", "1..3"}) {
    EXPECT_FALSE(parse_version(bad)) << bad;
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
    ASSERT_TRUE(answer->has_value()) << c.name;
    const Release& r = **answer;
    EXPECT_EQ(r.url, c.url) << c.name;
    EXPECT_EQ(r.signature, c.signature) << c.name;
    // The raw manifest is kept member for member, in the feed's order.
    EXPECT_EQ(r.raw.dump(), nlohmann::ordered_json::parse(c.body).dump()) << c.name;
  }
  auto flat = **read_feed_answer(200, cases[1].body, "linux-x86_64", current());
  EXPECT_EQ(flat.version.text(), "0.2.0");
  EXPECT_FALSE(flat.notes.has_value());
  EXPECT_EQ(flat.raw.at("forceUpdate"), true);
}

TEST(FeedAnswer, NoUpdate) {
  struct Case {
    long status;
    const char* body;
  };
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
    const char* error;
  };
  const Case cases[] = {
      {500, "oops", "检查更新失败: 服务器返回 HTTP 500"},
      {404, "", "检查更新失败: 服务器返回 HTTP 404"},
      {200, "not json", "更新清单无效: 不是有效的 JSON: "},
      {200, "[1,2]", "更新清单无效: 不是 JSON 对象"},
      {200, R"({"url":"https://x","signature":"s"})", "更新清单无效: 缺少 version"},
      {200, R"({"version":16})", "更新清单无效: version 不是字符串"},
      {200, R"({"version":"latest"})", "更新清单无效: version 不是有效的版本号: latest"},
      {200, R"({"version":"0.1.6","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})",
       "更新清单无效: 没有适用于 linux-x86_64 的更新"},
      {200, R"({"version":"0.1.6","platforms":{"linux-x86_64":{"signature":"s"}}})",
       "更新清单无效: platforms.linux-x86_64 缺少 url"},
      {200, R"({"version":"0.1.6","url":"https://x"})", "更新清单无效: 缺少 signature"},
      {200, R"({"version":"0.1.6","url":"https://x","signature":""})",
       "更新清单无效: signature 为空"},
      {200, R"({"version":"0.1.6","notes":5,"url":"https://x","signature":"s"})",
       "更新清单无效: notes 不是字符串"},
      {200, "{\"version\":\"0.1.6\",\"notes\":\"\xff\",\"url\":\"https://x\",\"signature\":\"s\"}",
       "更新清单无效: 不是有效的 JSON: "},
  };
  for (const auto& c : cases) {
    auto answer = read_feed_answer(c.status, c.body, "linux-x86_64", current());
    ASSERT_FALSE(answer.has_value()) << c.body;
    // A JSON error goes on with the reader's text and position.
    if (std::string_view(c.error).ends_with(": "))
      EXPECT_TRUE(answer.error().starts_with(c.error)) << answer.error();
    else
      EXPECT_EQ(answer.error(), c.error) << c.body;
  }
}

}  // namespace
}  // namespace ostrel::update
