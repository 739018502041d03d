#include "update/endpoint.h"

#include <gtest/gtest.h>

namespace ostrel::update {
namespace {

constexpr const char* kTemplate =
    "/api/codex/desktop/update/{{target}}/{{arch}}/{{current_version}}";

TEST(FeedEndpoint, TrimsBlanksAndTrailingSlashes) {
  const std::string expected = std::string("https://ostrel.app") + kTemplate;
  for (const char* base : {"https://ostrel.app", "  https://ostrel.app/ ", "https://ostrel.app//",
                           "\thttps://ostrel.app/\n", "\u3000https://ostrel.app/\u00A0"}) {
    EXPECT_EQ(feed_endpoint(base), expected) << base;
  }
  EXPECT_EQ(feed_endpoint("http://127.0.0.1:8787/"),
            std::string("http://127.0.0.1:8787") + kTemplate);
}

TEST(FeedEndpoint, Failures) {
  struct Case {
    const char* base;
    const char* error;
  };
  const Case cases[] = {
      {"", "api_base 为空"},
      {"   ", "api_base 为空"},
      {" // \t", "api_base 为空"},
      {"\u3000\u2003", "api_base 为空"},
      {"just words", "更新端点无效: Bad scheme"},
      {"ostrel.app", "更新端点无效: Bad scheme"},
      {"/relative/path", "更新端点无效: Bad scheme"},
      {"https://a b", "更新端点无效: Bad hostname"},
  };
  for (const auto& c : cases) {
    auto endpoint = feed_endpoint(c.base);
    ASSERT_FALSE(endpoint.has_value()) << c.base;
    EXPECT_EQ(endpoint.error(), c.error) << c.base;
  }
}

TEST(Transport, HttpsEverywherePlainHttpOnlyToLoopback) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://ostrel.app/feed", true},
      {"HTTPS://ostrel.app/feed", true},
      {"http://127.0.0.1:8787/feed", true},
      {"http://127.10.0.3/feed", true},
      {"http://localhost:9/feed", true},
      {"http://[::1]:9/feed", true},
      {"http://ostrel.app/feed", false},
      {"http://10.0.0.1/feed", false},
      {"http://127.0.0.1.evil.example/", false},
      {"ftp://127.0.0.1/feed", false},
      {"file:///etc/passwd", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_transport(c.url, "更新端点").has_value(), c.allowed) << c.url;
  }
  EXPECT_EQ(check_transport("http://ostrel.app/x", "下载地址").error(),
            "下载地址必须使用 https: http://ostrel.app/x");
}

TEST(Placeholders, FilledWhenTheRequestIsMade) {
  EXPECT_EQ(fill_placeholders(std::string("https://a.b") + kTemplate, "linux", "x86_64", "0.1.5"),
            "https://a.b/api/codex/desktop/update/linux/x86_64/0.1.5");
  EXPECT_EQ(fill_placeholders("https://a.b/{{arch}}-{{arch}}", "darwin", "aarch64", "1.0.0"),
            "https://a.b/aarch64-aarch64");
}

}  // namespace
}  // namespace ostrel::update
