/*
 * Turns an autostart failure into a stable name and into a Chinese sentence for people, with one
 * switch for each, so a new Code needs a case in both.
 */
#include "autostart/messages.h"

namespace ostrel::autostart {

std::string_view wire_name(Code code) {
  switch (code) {
    case Code::no_home:
      return "autostart.no_home";
    case Code::unsuitable_program:
      return "autostart.unsuitable_program";
    case Code::read_failed:
      return "autostart.read_failed";
    case Code::create_directory_failed:
      return "autostart.create_directory_failed";
    case Code::write_failed:
      return "autostart.write_failed";
    case Code::remove_failed:
      return "autostart.remove_failed";
  }
  // Reached only by a value outside the enum. The switch has no default, which lets the compiler
  // warn about a Code left out.
  return "autostart.unknown";
}

namespace {

// Without a detail the text ends at the path, with no colon left hanging.
std::string with_detail(std::string text, const std::string& detail) {
  return detail.empty() ? text : text + ": " + detail;
}

}  // namespace

std::string message(const Error& error) {
  switch (error.code) {
    case Code::no_home:
      return "找不到用户主目录，无法设置开机启动";
    // Shows the program's path alone; a detail would not be printed for this code.
    case Code::unsuitable_program:
      return "无法为该程序设置开机启动: " + error.subject;
    case Code::read_failed:
      return with_detail("无法读取 " + error.subject, error.detail);
    case Code::create_directory_failed:
      return with_detail("无法创建目录 " + error.subject, error.detail);
    case Code::write_failed:
      return with_detail("无法写入 " + error.subject, error.detail);
    case Code::remove_failed:
      return with_detail("无法删除 " + error.subject, error.detail);
  }
  return with_detail(error.subject, error.detail);
}

}  // namespace ostrel::autostart
