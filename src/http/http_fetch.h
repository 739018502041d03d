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

namespace ostrel::http {

struct HttpResponse {
  long status = 0;
  std::string body;
};

struct FetchOptions {
  // What the request is for ("检查更新", "下载更新"); every message begins with it.
  std::string what;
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

// Takes each piece of the body as it arrives; an error text abandons the transfer
// and becomes the request's error as it is.
using BodySink = std::function<std::expected<void, std::string>(std::string_view)>;

// Fetches `url` into `sink` and gives the HTTP status; an HTTP error status is not a
// failure here. Failures read "{what}失败: " with the HTTP client's text, "{what}超时（超过 N
// 分钟）", "{what}停滞：N 秒没有收到数据" or "{what}失败: 已取消".
[[nodiscard]] std::expected<long, std::string> http_fetch(const std::string& url,
                                                          const FetchOptions& options,
                                                          const BodySink& sink);

// The same with the body kept in memory: for small answers only (bounded by max_bytes).
[[nodiscard]] std::expected<HttpResponse, std::string> http_get(const std::string& url,
                                                                const FetchOptions& options);

}  // namespace ostrel::http
