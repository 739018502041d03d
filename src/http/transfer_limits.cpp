#include "http/transfer_limits.h"

namespace ostrel::http {

namespace {

std::string duration_text(std::chrono::seconds d) {
  if (d.count() % 60 == 0)
    return std::to_string(d.count() / 60) + " 分钟";
  return std::to_string(d.count()) + " 秒";
}

}  // namespace

std::optional<Stop> due_stop(const FetchOptions& options, Clock::time_point start,
                             Clock::time_point last_data, Clock::time_point now) {
  if (options.cancel != nullptr && options.cancel->load())
    return Stop::cancelled;
  if (options.deadline.count() > 0 && now - start >= options.deadline)
    return Stop::deadline;
  if (options.stall_limit.count() > 0 && now - last_data >= options.stall_limit)
    return Stop::stalled;
  return std::nullopt;
}

std::string stop_message(Stop stop, const FetchOptions& options) {
  switch (stop) {
    case Stop::cancelled:
      return options.what + "失败: 已取消";
    case Stop::deadline:
      return options.what + "超时（超过 " + duration_text(options.deadline) + "）";
    case Stop::stalled:
      return options.what + "停滞：" + std::to_string(options.stall_limit.count()) +
             " 秒没有收到数据";
    case Stop::too_large:
      return options.what + "失败: 文件超过 " + std::to_string(options.max_bytes) + " 字节的上限";
  }
  return options.what + "失败";
}

void ProgressThrottle::report(const FetchOptions& options, std::uint64_t received,
                              std::optional<std::uint64_t> total, bool final) {
  if (!options.progress)
    return;
  const auto now = Clock::now();
  if (!final && received - last_reported_ < 256 * 1024 &&
      now - last_time_ < std::chrono::milliseconds(100)) {
    return;
  }
  last_reported_ = received;
  last_time_ = now;
  options.progress(received, total);
}

}  // namespace ostrel::http
