/*
 * Makes real requests to a LocalServer and checks the exact error that each early end gives: its
 * code, the URL as subject and a detail. Tests start from quick() and tighten only the option they
 * are about, so that no other limit ends the transfer first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "http/http_fetch.h"
#include "update/local_server.h"

namespace ostrel::http {
namespace {

using update::testing::Answer;
using update::testing::LocalServer;

FetchOptions quick() {
  FetchOptions options;
  options.deadline = std::chrono::seconds(10);
  options.stall_limit = std::chrono::seconds(5);
  return options;
}

TEST(HttpFetch, ASinkThatRefusesEndsTheTransferWithItsOwnCode) {
  LocalServer server;
  server.answer("/big", Answer{200, std::string(64 * 1024, 'x'), std::string::npos, 0, 0, {}, 64});
  // The sink counts a piece before refusing it. Fewer than 64 * 65,536 = 4,194,304 bytes in total
  // shows that the refusal stopped the transfer early.
  std::size_t taken = 0;
  auto status = http_fetch(server.url("/big"), quick(), [&taken](std::string_view piece) {
    taken += piece.size();
    return false;
  });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), (Error{Code::sink_refused, server.url("/big"), {}}));
  EXPECT_LT(taken, 64u * 64 * 1024);
}

TEST(HttpFetch, TheLimitsEndTheTransferWithTheLimitAsDetail) {
  LocalServer server;
  server.answer("/body", Answer{200, std::string(2000, 'x')});
  server.answer("/slow", Answer{200, "{}", std::string::npos, 2500});
  FetchOptions small = quick();
  small.max_bytes = 1000;
  auto big = http_get(server.url("/body"), small);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), (Error{Code::too_large, server.url("/body"), "1000"}));

  FetchOptions impatient = quick();
  impatient.stall_limit = std::chrono::seconds(1);
  auto stalled = http_get(server.url("/slow"), impatient);
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error(), (Error{Code::stalled, server.url("/slow"), "1"}));

  // The flag is set before the request starts. The options hold only its address, so it has to
  // outlive the call.
  const std::atomic<bool> cancelled{true};
  FetchOptions given_up = quick();
  given_up.cancel = &cancelled;
  auto cancel = http_get(server.url("/slow"), given_up);
  ASSERT_FALSE(cancel);
  EXPECT_EQ(cancel.error(), (Error{Code::cancelled, server.url("/slow"), {}}));
}

TEST(HttpFetch, TheClientsOwnFailureIsItsTextAsDetail) {
  // The URL outlives the inner scope but the server does not, so the request finds nobody there.
  // The client words that failure itself, hence the check for any non-empty detail.
  std::string gone_url;
  {
    LocalServer gone;
    gone_url = gone.url("/x");
  }
  auto failed = http_get(gone_url, quick());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, Code::transfer_failed);
  EXPECT_EQ(failed.error().subject, gone_url);
  EXPECT_FALSE(failed.error().detail.empty());
}

}  // namespace
}  // namespace ostrel::http
