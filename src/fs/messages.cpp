/*
 * Maps a file error code to its stable wire name, and a whole error to the Chinese sentence a
 * person reads, built from the subject and, for some codes, the detail.
 */
#include "fs/messages.h"

namespace ostrel::fs {

std::string_view wire_name(Code code) {
  // There is no default case, so a compiler's switch warning can point out a code added without a
  // name.
  switch (code) {
    case Code::read_failed:
      return "fs.read_failed";
    case Code::broken_link:
      return "fs.broken_link";
    case Code::not_a_regular_file:
      return "fs.not_a_regular_file";
    case Code::not_utf8:
      return "fs.not_utf8";
    case Code::create_directory_failed:
      return "fs.create_directory_failed";
    case Code::write_failed:
      return "fs.write_failed";
    case Code::remove_failed:
      return "fs.remove_failed";
    case Code::changed_since_read:
      return "fs.changed_since_read";
    case Code::program_not_started:
      return "fs.program_not_started";
  }
  return "fs.unknown";
}

std::string message(const Error& error) {
  const std::string& path = error.subject;
  // Where the code alone fixes the cause, as with broken_link, detail is ignored; the other
  // sentences end with it.
  switch (error.code) {
    case Code::read_failed:
      return "读取 " + path + " 失败: " + error.detail;
    case Code::broken_link:
      return "读取 " + path + " 失败: 符号链接指向的文件不存在";
    case Code::not_a_regular_file:
      return "读取 " + path + " 失败: 不是普通文件";
    case Code::not_utf8:
      return "读取 " + path + " 失败: stream did not contain valid UTF-8";
    case Code::create_directory_failed:
      return "创建目录 " + path + " 失败: " + error.detail;
    case Code::write_failed:
      return "写入 " + path + " 失败: " + error.detail;
    case Code::remove_failed:
      return "删除 " + path + " 失败: " + error.detail;
    case Code::changed_since_read:
      return "写入 " + path + " 失败: 文件在读取后被其他程序修改";
    case Code::program_not_started:
      return "无法执行 " + path + ": " + error.detail;
  }
  // Reached only by a value outside the enum, which is worded as a read failure.
  return "读取 " + path + " 失败: " + error.detail;
}

}  // namespace ostrel::fs
