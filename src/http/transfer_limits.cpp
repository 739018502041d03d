/*
 * Decides when a running transfer has to end, turns that reason into an error and thins out
 * progress calls. The client asks due_stop again and again while the transfer runs and passes the
 * answer to stop_error afterwards. A body over the limit is noticed where the data arrives, so
 * due_stop does not return that reason.
 */
#include "http/transfer_limits.h"

namespace ostrel::http {

std::optional<Stop> due_stop(const FetchOptions& options, Clock::time_point start,
                             Clock::time_point last_data, Clock::time_point now) {
  // The order ranks the reasons: a cancel wins over the deadline, and the deadline over a stall. A
  // limit of zero is switched off.
  if (options.cancel != nullptr && options.cancel->load())
    return Stop::cancelled;
  if (options.deadline.count() > 0 && now - start >= options.deadline)
    return Stop::deadline;
  if (options.stall_limit.count() > 0 && now - last_data >= options.stall_limit)
    return Stop::stalled;
  return std::nullopt;
}

Error stop_error(Stop stop, const FetchOptions& options, const std::string& url) {
  switch (stop) {
    case Stop::cancelled:
      return {Code::cancelled, url, {}};
    case Stop::deadline:
      return {Code::timed_out, url, std::to_string(options.deadline.count())};
    case Stop::stalled:
      return {Code::stalled, url, std::to_string(options.stall_limit.count())};
    case Stop::too_large:
      return {Code::too_large, url, std::to_string(options.max_bytes)};
  }
  return {Code::cancelled, url, {}};
}

void ProgressThrottle::report(const FetchOptions& options, std::uint64_t received,
                              std::optional<std::uint64_t> total, bool final) {
  if (!options.progress)
    return;
  const auto now = Clock::now();
  // Either measure is enough on its own: 300 KiB after 10 ms is reported, 10 KiB after 10 ms is
  // not.
  if (!final && received - last_reported_ < 256 * 1024 &&
      now - last_time_ < std::chrono::milliseconds(100)) {
    return;
  }
  last_reported_ = received;
  last_time_ = now;
  options.progress(received, total);
}

}  // namespace ostrel::http
