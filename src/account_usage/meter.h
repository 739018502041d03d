// The usage meter's rules: how much of the week's quota is left, as a whole
// percentage, a text and a state, and the short text of a token count. The page
// applies the same rules (interface/src/meter); one table of cases holds both.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace ostrel::account_usage {

enum class MeterState : std::uint8_t { none, empty, critical, low, ok, ample };

struct UsageMeter {
  double used = 0;
  double quota = 0;
  double remaining = 0;
  int percent = 0;              // 0 to 100, what is shown and announced
  std::string display_percent;  // "—", "0%", "<1%", "42%", "99%", "100%"
  MeterState state = MeterState::none;
};

// A usage value as a number: numbers as they are, decimal text by its value (empty
// text is 0); anything else, and anything not finite, is 0.
[[nodiscard]] double read_number(const nlohmann::ordered_json& value);

// The meter of a usage record (the `data` of the service's usage reply).
[[nodiscard]] UsageMeter compute_usage_meter(const nlohmann::ordered_json& usage);

// "none", "empty", "critical", "low", "ok", "ample".
[[nodiscard]] std::string_view state_name(MeterState state);

// The short text of a token count: 999, 9,999, 10K, 12.3K, 2M, 2.5M.
[[nodiscard]] std::string format_token_count(double value);

}  // namespace ostrel::account_usage
