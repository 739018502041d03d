/*
 * Holds each listed error code against its wire name and its full message. The path and the
 * system's error text are shared by the rows, so a row shows just the wording around them.
 */
#include "fs/messages.h"

#include <gtest/gtest.h>

#include <set>

namespace ostrel::fs {
namespace {

// Every code's text, byte for byte: the one place the wording is held.
TEST(FsMessages, EachCodeHasItsText) {
  const std::string path = "/h/.codex/config.toml";
  const std::string os = "Is a directory (os error 21)";
  const struct {
    Code code;
    std::string wire;
    std::string text;
  } rows[] = {
      {Code::read_failed, "fs.read_failed", "读取 " + path + " 失败: " + os},
      {Code::broken_link, "fs.broken_link", "读取 " + path + " 失败: 符号链接指向的文件不存在"},
      {Code::not_a_regular_file, "fs.not_a_regular_file", "读取 " + path + " 失败: 不是普通文件"},
      {Code::not_utf8, "fs.not_utf8", "读取 " + path + " 失败: stream did not contain valid UTF-8"},
      {Code::create_directory_failed, "fs.create_directory_failed",
       "创建目录 " + path + " 失败: " + os},
      {Code::write_failed, "fs.write_failed", "写入 " + path + " 失败: " + os},
      {Code::remove_failed, "fs.remove_failed", "删除 " + path + " 失败: " + os},
      {Code::changed_since_read, "fs.changed_since_read",
       "写入 " + path + " 失败: 文件在读取后被其他程序修改"},
      {Code::program_not_started, "fs.program_not_started", "无法执行 " + path + ": " + os},
  };
  // Collects the wire names to prove them distinct: two codes with the same name would leave the
  // set smaller than the table.
  std::set<std::string> wires;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.wire);
    // Tells from the expected text whether the code uses the detail. The read_failed row ends with
    // the system's text and so gets it as detail; the broken_link row has a fixed reason and gets
    // an empty one.
    const bool with_detail = row.text.ends_with(os);
    EXPECT_EQ(message(Error{row.code, path, with_detail ? os : ""}), row.text);
    EXPECT_EQ(wire_name(row.code), row.wire);
    wires.insert(row.wire);
  }
  EXPECT_EQ(wires.size(), std::size(rows));
}

}  // namespace
}  // namespace ostrel::fs
