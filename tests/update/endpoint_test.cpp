/*
 * Follows a feed address from its base to the URL that is requested. feed_endpoint trims the base
 * and appends a path with placeholders, check_transport decides by scheme and host whether a URL
 * may be used, and fill_placeholders puts in the target, processor and version.
 */
#include "update/endpoint.h"

#include <gtest/gtest.h>

#include "error_printer.h"

namespace ostrel::update {
namespace {

// The double braces are expected to come out of feed_endpoint untouched.
constexpr const char* kTemplate =
    "/api/codex/desktop/update/{{target}}/{{arch}}/{{current_version}}";

TEST(FeedEndpoint, TrimsBlanksAndTrailingSlashes) {
  const std::string expected = std::string("https://ostrel.app") + kTemplate;
  // The last base is wrapped in Unicode spaces, which take several bytes in UTF-8, so trimming
  // ASCII blanks alone would not do.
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
    Errc code;
    const char* parser_says;
  };
  // " // \t" loses its blanks, then its slashes, and nothing is left, so it counts as empty and
  // not as a bad URL.
  const Case cases[] = {
      {"", Errc::api_base_empty, ""},
      {"   ", Errc::api_base_empty, ""},
      {" // \t", Errc::api_base_empty, ""},
      {"\u3000\u2003", Errc::api_base_empty, ""},
      {"just words", Errc::endpoint_invalid, "Bad scheme"},
      {"ostrel.app", Errc::endpoint_invalid, "Bad scheme"},
      {"/relative/path", Errc::endpoint_invalid, "Bad scheme"},
      {"https://a b", Errc::endpoint_invalid, "Bad hostname"},
  };
  for (const auto& c : cases) {
    auto endpoint = feed_endpoint(c.base);
    ASSERT_FALSE(endpoint.has_value()) << c.base;
    EXPECT_EQ(endpoint.error().code, c.code) << c.base;
    EXPECT_EQ(endpoint.error().detail, c.parser_says) << c.base;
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
    EXPECT_EQ(check_transport(c.url, Address::endpoint).has_value(), c.allowed) << c.url;
  }
  // The same URL fails with a different code depending on which kind of address it is.
  EXPECT_EQ(check_transport("http://ostrel.app/x", Address::download).error(),
            (Error{Errc::download_url_insecure, "http://ostrel.app/x", {}}));
  EXPECT_EQ(check_transport("http://ostrel.app/x", Address::endpoint).error().code,
            Errc::endpoint_insecure);
}

TEST(Placeholders, FilledWhenTheRequestIsMade) {
  EXPECT_EQ(fill_placeholders(std::string("https://a.b") + kTemplate, "linux", "x86_64", "0.1.5"),
            "https://a.b/api/codex/desktop/update/linux/x86_64/0.1.5");
  // A placeholder that occurs twice is filled both times.
  EXPECT_EQ(fill_placeholders("https://a.b/{{arch}}-{{arch}}", "darwin", "aarch64", "1.0.0"),
            "https://a.b/aarch64-aarch64");
}

}  // namespace
}  // namespace ostrel::update
