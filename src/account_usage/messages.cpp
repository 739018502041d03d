/*
 * Maps each usage-query failure code to a fixed identifier, and builds the Chinese sentence for a
 * person from that code plus the error's subject or detail.
 */
#include "account_usage/messages.h"

#include "http/messages.h"

namespace ostrel::account_usage {

namespace {

constexpr std::string_view kWhat = "用量查询";

}  // namespace

std::string_view wire_name(Code code) {
  switch (code) {
    case Code::request_failed:
      return "account_usage.request_failed";
    case Code::service_refused:
      return "account_usage.service_refused";
    case Code::bad_status:
      return "account_usage.bad_status";
    case Code::bad_answer:
      return "account_usage.bad_answer";
  }
  // Reached only by a value outside the enumerators.
  return "account_usage.unknown";
}

std::string message(const Error& error) {
  switch (error.code) {
    case Code::request_failed:
      // The subject holds a wire name, turned back into an HTTP code here; an unrecognised one
      // falls through to the general sentence at the end.
      if (auto code = http::code_named(error.subject))
        return http::message(http::Error{*code, {}, error.detail}, kWhat);
      break;
    case Code::service_refused:
      return error.detail;
    case Code::bad_status:
      // A detail of "503" gives "用量查询失败（HTTP 503）".
      return std::string(kWhat) + "失败（HTTP " + error.detail + "）";
    case Code::bad_answer:
      return std::string(kWhat) + "失败: 服务的回答不是 JSON 对象";
  }
  return std::string(kWhat) + "失败";
}

}  // namespace ostrel::account_usage
