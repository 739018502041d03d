/*
 * Points fetch_usage at a local server with canned answers and checks the whole error each failure
 * gives and the balance a good answer yields; a second test asks a server that is already gone.
 */
#include "account_usage/usage_query.h"

#include <gtest/gtest.h>

#include "update/local_server.h"

namespace ostrel::account_usage {
namespace {

using update::testing::Answer;
using update::testing::LocalServer;

constexpr const char* kPath = "/api/codex/usage";

TEST(FetchUsage, EachWayTheServiceFailsHasItsCode) {
  LocalServer server;
  const struct {
    Answer answer;
    Error error;
  } cases[] = {
      {{429, R"({"error":"请求太频繁"})"}, {Code::service_refused, {}, "请求太频繁"}},
      {{502, "<html>bad gateway</html>"}, {Code::bad_status, {}, "502"}},
      {{500, R"({"error":""})"}, {Code::bad_status, {}, "500"}},
      {{200, "[1,2]"}, {Code::bad_answer, {}, {}}},
  };
  for (const auto& c : cases) {
    server.answer(kPath, c.answer);
    // The base ends in a slash here and has none in the call after the loop; both forms must reach
    // kPath.
    auto usage = fetch_usage(server.url() + "/", "key");
    ASSERT_FALSE(usage) << c.answer.body;
    EXPECT_EQ(usage.error(), c.error) << c.answer.body;
  }

  server.answer(kPath, {200, R"({"data":{"balance":5}})"});
  auto usage = fetch_usage(server.url(), "key");
  ASSERT_TRUE(usage);
  // The caller gets what stood under data, not the envelope around it.
  EXPECT_EQ((*usage)["balance"], 5);
}

TEST(FetchUsage, AFailedRequestKeepsTheHttpFailure) {
  std::string gone_url;
  {
    LocalServer gone;
    // Read while the server lives; after the scope nothing answers there.
    gone_url = gone.url();
  }
  auto usage = fetch_usage(gone_url, "key");
  ASSERT_FALSE(usage);
  EXPECT_EQ(usage.error().code, Code::request_failed);
  EXPECT_EQ(usage.error().subject, "http.transfer_failed");
  EXPECT_FALSE(usage.error().detail.empty());
}

}  // namespace
}  // namespace ostrel::account_usage
