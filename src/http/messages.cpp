/*
 * Gives each failure a stable name that can be turned back into its code, and builds the sentence
 * shown to a person. Both name lookups walk one table, so the two directions cannot disagree. For
 * the sentence, message() puts the caller's words in front of the joint and reason that wording()
 * picks by code.
 */
#include "http/messages.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

namespace ostrel::http {

namespace {

constexpr std::array<std::pair<Code, std::string_view>, 8> kNames{{
    {Code::transfer_failed, "http.transfer_failed"},
    {Code::bad_address, "http.bad_address"},
    {Code::not_connected, "http.not_connected"},
    {Code::cancelled, "http.cancelled"},
    {Code::timed_out, "http.timed_out"},
    {Code::stalled, "http.stalled"},
    {Code::too_large, "http.too_large"},
    {Code::sink_refused, "http.sink_refused"},
}};

constexpr std::string_view kFailed = "失败: ";

// A deadline in whole minutes reads as minutes.
std::string duration_text(const std::string& seconds_text) {
  // "120" gives "2 分钟" and "90" stays "90 秒"; text with anything but digits in it also stays in
  // seconds.
  std::uint64_t seconds = 0;
  const char* end = seconds_text.data() + seconds_text.size();
  if (std::from_chars(seconds_text.data(), end, seconds).ptr != end || seconds % 60 != 0)
    return seconds_text + " 秒";
  return std::to_string(seconds / 60) + " 分钟";
}

}  // namespace

// A code outside the table gets a name that code_named does not map back to any code.
std::string_view wire_name(Code code) {
  for (const auto& [named, name] : kNames) {
    if (named == code)
      return name;
  }
  return "http.unknown";
}

std::optional<Code> code_named(std::string_view name) {
  for (const auto& [code, named] : kNames) {
    if (named == name)
      return code;
  }
  return std::nullopt;
}

// The joint is a view, so it must point at text that outlives the call, as the literals here do.
Wording wording(const Error& error) {
  switch (error.code) {
    case Code::transfer_failed:
      return {kFailed, error.detail};
    case Code::bad_address:
      return {kFailed, "不支持的地址 " + error.subject};
    case Code::not_connected:
      return {kFailed, error.detail + " 秒内没有连上服务器"};
    case Code::cancelled:
      return {kFailed, "已取消"};
    case Code::timed_out:
      return {"", "超时（超过 " + duration_text(error.detail) + "）"};
    case Code::stalled:
      return {"", "停滞：" + error.detail + " 秒没有收到数据"};
    case Code::too_large:
      return {kFailed, "文件超过 " + error.detail + " 字节的上限"};
    // No reason is given for a refusing sink, so the text ends at 失败 without the colon.
    case Code::sink_refused:
      break;
  }
  return {"失败", ""};
}

std::string message(const Error& error, std::string_view what) {
  Wording words = wording(error);
  return std::string(what) + std::string(words.joint) + words.reason;
}

}  // namespace ostrel::http
