// Plain GET requests over libcurl for the update check and the download. Every
// address must pass the transport rule first (see endpoint.h); redirects may only
// lead to https.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace ostrel::update {

struct HttpResponse {
  long status = 0;
  std::string body;
};

struct FetchOptions {
  std::size_t max_bytes = 0;  // a larger body fails the request
  long timeout_seconds = 0;   // 0: no overall limit, only the stall limit
  std::string user_agent;
  // Called on the fetching thread as the body arrives: bytes so far, total when known.
  std::function<void(std::uint64_t, std::optional<std::uint64_t>)> progress;
  // Set from another thread to abandon the transfer.
  const std::atomic<bool>* cancel = nullptr;
};

// Fails with the transfer's error text (libcurl's wording); an HTTP error status is
// not a failure here.
[[nodiscard]] std::expected<HttpResponse, std::string> http_get(const std::string& url,
                                                                const FetchOptions& options);

}  // namespace ostrel::update
