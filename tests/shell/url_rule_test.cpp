/*
 * Checks three yes-or-no rules on URL text: which links open outside the app, which ones count as
 * web addresses for the opener, and which pages are the app's own. The first two overlap but
 * differ: a mailto link passes the one and fails the other.
 */
#include "shell/url_rule.h"

#include <gtest/gtest.h>

namespace ostrel::shell {
namespace {

TEST(UrlRule, ExternalLinks) {
  const std::pair<const char*, bool> cases[] = {
      {"https://ostrel.app/user/plans", true},
      {"http://example.com", true},
      {"mailto:help@ostrel.app", true},
      {"tel:12345", true},
      {"https://", false},
      {"https://a", false},  // nothing after the first word character
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ostrel://localhost/index.html", false},
      {"ftp://example.com/x", false},
      {"HTTPS://example.com", false},
  };
  for (const auto& [url, expected] : cases)
    EXPECT_EQ(opens_externally(url), expected) << url;
}

TEST(UrlRule, WebUrlsForTheOpener) {
  // A port or a query is accepted; a space in the path is not.
  const std::pair<const char*, bool> cases[] = {
      {"https://ostrel.app/user/plans?x=1", true},
      {"http://127.0.0.1:8080/confirm", true},
      {"mailto:help@ostrel.app", false},
      {"file:///tmp/x", false},
      {"https://", false},
      {"https://host/with space", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& [url, expected] : cases)
    EXPECT_EQ(is_web_url(url), expected) << url;
}

TEST(UrlRule, OwnPages) {
  EXPECT_TRUE(is_own_page("ostrel://localhost/index.html"));
  // The host must end right after localhost; a bare prefix comparison would accept this longer
  // name.
  EXPECT_FALSE(is_own_page("ostrel://localhost.evil/index.html"));
  EXPECT_FALSE(is_own_page("https://localhost/index.html"));
}

}  // namespace
}  // namespace ostrel::shell
