#include "shell/page_request.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace ostrel::shell {
namespace {

constexpr std::array<EmbeddedFile, 2> kAssets{{
    {"index.html", "<html>"},
    {"assets/app.js", "run()"},
}};

TEST(PageRequest, ServesTheSetOnOurOriginOnly) {
  // Dev builds would serve a folder named in the environment instead.
  ::unsetenv("OSTREL_DEV_INTERFACE_DIR");
  struct Case {
    const char* uri;
    const char* path;
    const char* bytes;  // null: not found
    const char* type;
  };
  const Case cases[] = {
      {"ostrel://localhost/", "/", "<html>", "text/html; charset=utf-8"},
      {"ostrel://localhost/index.html", "/index.html", "<html>", "text/html; charset=utf-8"},
      {"ostrel://localhost/assets/app.js", "/assets/app.js", "run()",
       "text/javascript; charset=utf-8"},
      {"ostrel://localhost/missing.css", "/missing.css", nullptr, nullptr},
      {"ostrel://elsewhere/index.html", "/index.html", nullptr, nullptr},
      {"https://ostrel.app/index.html", "/index.html", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto answer = answer_page_request(c.uri, c.path, kAssets);
    if (c.bytes == nullptr) {
      EXPECT_FALSE(answer) << c.uri;
      continue;
    }
    ASSERT_TRUE(answer) << c.uri;
    EXPECT_EQ(answer->bytes(), c.bytes) << c.uri;
    EXPECT_EQ(answer->content_type, c.type) << c.uri;
    // The embedded bytes are handed out as they are, not copied.
    EXPECT_FALSE(answer->read) << c.uri;
  }
}

}  // namespace
}  // namespace ostrel::shell
