// The week's usage of an account, asked of the service with the account's key.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace ostrel::account_usage {

// A person at a terminal waits this long at most.
inline constexpr std::chrono::seconds kQueryLimit{10};

// The usage record (`data` of the reply; null when the service sends none) from
// GET {api_base}/api/codex/usage with the key in `x-api-key`. Fails with the
// service's `error` text, else "用量查询失败" with the HTTP status or the network error.
// `cancel`, set from another thread, abandons the query.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> fetch_usage(
    std::string_view api_base, std::string_view api_key, const std::atomic<bool>* cancel = nullptr);

}  // namespace ostrel::account_usage
