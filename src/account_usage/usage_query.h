// The week's usage of an account, asked of the service with the account's key.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "account_usage/error.h"

namespace ostrel::account_usage {

// A person at a terminal waits this long at most.
inline constexpr std::chrono::seconds kQueryLimit{10};

// The usage record (`data` of the reply; null when the service sends none) from
// GET {api_base}/api/codex/usage with the key in `x-api-key`. A refusal carries the service's
// `error` text when it sends one. `cancel`, set from another thread, abandons the query.
[[nodiscard]] std::expected<nlohmann::ordered_json, Error> fetch_usage(
    std::string_view api_base, std::string_view api_key, const std::atomic<bool>* cancel = nullptr);

}  // namespace ostrel::account_usage
