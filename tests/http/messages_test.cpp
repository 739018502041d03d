/*
 * Runs one table of errors through the message, its split wording and the wire name, and maps each
 * wire name back to its code. A limit travels in the detail as plain text, and the wording turns
 * it into a phrase.
 */
#include "http/messages.h"

#include <gtest/gtest.h>

#include <set>

namespace ostrel::http {
namespace {

// Every code's text after what the request was for, byte for byte: the one place the wording
// is held.
TEST(HttpMessages, EachCodeHasItsText) {
  // Limits are in seconds: for timed_out, "3600" reads as 60 minutes while "90" stays 90 seconds.
  const struct {
    Error error;
    std::string wire;
    std::string text;
  } rows[] = {
      {{Code::transfer_failed, "https://a.test/f", "Could not resolve host: a.test"},
       "http.transfer_failed",
       "下载更新失败: Could not resolve host: a.test"},
      {{Code::transfer_failed, {}, {}}, "http.transfer_failed", "下载更新失败: "},
      {{Code::bad_address, "ftp://a.test/f", {}},
       "http.bad_address",
       "下载更新失败: 不支持的地址 ftp://a.test/f"},
      {{Code::not_connected, {}, "30"},
       "http.not_connected",
       "下载更新失败: 30 秒内没有连上服务器"},
      {{Code::cancelled, {}, {}}, "http.cancelled", "下载更新失败: 已取消"},
      {{Code::timed_out, {}, "3600"}, "http.timed_out", "下载更新超时（超过 60 分钟）"},
      {{Code::timed_out, {}, "90"}, "http.timed_out", "下载更新超时（超过 90 秒）"},
      {{Code::stalled, {}, "60"}, "http.stalled", "下载更新停滞：60 秒没有收到数据"},
      {{Code::too_large, {}, "1048576"},
       "http.too_large",
       "下载更新失败: 文件超过 1048576 字节的上限"},
      {{Code::sink_refused, {}, {}}, "http.sink_refused", "下载更新失败"},
  };
  std::set<std::string> wires;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(message(row.error, "下载更新"), row.text);
    const Wording words = wording(row.error);
    // The heading, joint and reason put together must equal message(), so a caller may show the
    // parts separately without the wording drifting.
    EXPECT_EQ("下载更新" + std::string(words.joint) + words.reason, row.text);
    EXPECT_EQ(wire_name(row.error.code), row.wire);
    EXPECT_EQ(code_named(row.wire), row.error.code);
    wires.insert(row.wire);
  }
  // Ten rows give eight names, because transfer_failed and timed_out have two rows each.
  EXPECT_EQ(wires.size(), 8u);
  EXPECT_EQ(code_named("http.nothing"), std::nullopt);
  EXPECT_EQ(code_named("update.download_failed"), std::nullopt);
}

}  // namespace
}  // namespace ostrel::http
