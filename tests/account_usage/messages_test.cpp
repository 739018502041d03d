#include "account_usage/messages.h"

#include <gtest/gtest.h>

#include <set>

namespace ostrel::account_usage {
namespace {

// Every code's text, byte for byte: the one place the wording is held. A failed request reads
// as the HTTP client's failure of the query.
TEST(AccountUsageMessages, EachCodeHasItsText) {
  const struct {
    Error error;
    std::string text;
  } rows[] = {
      {{Code::request_failed, "http.transfer_failed", "Could not resolve host: api.test"},
       "用量查询失败: Could not resolve host: api.test"},
      {{Code::request_failed, "http.timed_out", "10"}, "用量查询超时（超过 10 秒）"},
      {{Code::request_failed, "http.cancelled", {}}, "用量查询失败: 已取消"},
      {{Code::request_failed, "http.too_large", "1048576"},
       "用量查询失败: 文件超过 1048576 字节的上限"},
      {{Code::service_refused, {}, "服务繁忙"}, "服务繁忙"},
      {{Code::bad_status, {}, "502"}, "用量查询失败（HTTP 502）"},
      {{Code::bad_answer, {}, {}}, "用量查询失败: 服务的回答不是 JSON 对象"},
  };
  std::set<std::string_view> wires;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(message(row.error), row.text);
    wires.insert(wire_name(row.error.code));
  }
  EXPECT_EQ(wires, (std::set<std::string_view>{
                       "account_usage.request_failed", "account_usage.service_refused",
                       "account_usage.bad_status", "account_usage.bad_answer"}));
}

}  // namespace
}  // namespace ostrel::account_usage
