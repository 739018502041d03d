// What ends a transfer early, the same for every platform's client: the caller's
// cancel, the deadline, a stall, a body over the limit; and the failure each makes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "http/http_fetch.h"

namespace ostrel::http {

enum class Stop { cancelled, deadline, stalled, too_large };

using Clock = std::chrono::steady_clock;

// The cancel, deadline or stall that ends the transfer now, if any; `last_data` is
// the start until the first byte arrives.
[[nodiscard]] std::optional<Stop> due_stop(const FetchOptions& options, Clock::time_point start,
                                           Clock::time_point last_data, Clock::time_point now);

// The failure `stop` makes of the request for `url`, with the limit it ran into.
[[nodiscard]] Error stop_error(Stop stop, const FetchOptions& options, const std::string& url);

// Progress goes out at most every 100 ms or 256 KiB, and once at the end.
class ProgressThrottle {
 public:
  void report(const FetchOptions& options, std::uint64_t received,
              std::optional<std::uint64_t> total, bool final);

 private:
  std::uint64_t last_reported_ = 0;
  Clock::time_point last_time_ = Clock::now();
};

}  // namespace ostrel::http
