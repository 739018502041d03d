// Plain GET requests (libcurl on Linux, NSURLSession on macOS): the update check and
// download, and the account service's queries from the command line. Callers vet the address (the
// updater through its transport rule); redirects may only lead to https.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/error.h"

namespace ostrel::http {

struct HttpResponse {
  long status = 0;
  std::string body;
};

struct FetchOptions {
  std::uint64_t max_bytes = 0;             // a larger body fails the request
  std::chrono::seconds deadline{0};        // the whole transfer; 0: no overall limit
  std::chrono::seconds stall_limit{60};    // this long without a byte fails the request
  std::chrono::seconds connect_limit{30};  // establishing the connection
  std::string user_agent;
  std::vector<std::string> headers;  // extra request headers, "Name: value"
  // Called on the fetching thread as the body arrives: bytes so far, total when known.
  std::function<void(std::uint64_t, std::optional<std::uint64_t>)> progress;
  // Set from another thread to abandon the transfer.
  const std::atomic<bool>* cancel = nullptr;
};

// Takes each piece of the body as it arrives. Refusing one (false) abandons the transfer,
// which then fails with Code::sink_refused: the sink keeps its own failure, typed as its
// caller's, for the caller to report in place of the request's.
using BodySink = std::function<bool(std::string_view)>;

// Fetches `url` into `sink` and gives the HTTP status; an HTTP error status is not a
// failure here.
[[nodiscard]] std::expected<long, Error> http_fetch(const std::string& url,
                                                    const FetchOptions& options,
                                                    const BodySink& sink);

// The same with the body kept in memory: for small answers only (bounded by max_bytes).
[[nodiscard]] std::expected<HttpResponse, Error> http_get(const std::string& url,
                                                          const FetchOptions& options);

}  // namespace ostrel::http
