/*
 * Turns an Error into what a command answers: a stable code string, a readable text and the
 * system's detail. Both switches list the codes without a default, and the returns after them
 * serve a value outside the enum. What subject and detail hold depends on the code, so whoever
 * creates an Error must fill them as its case here reads them.
 */
#include "shell/messages.h"

#include "surface/names.h"

namespace ostrel::shell {

// A new Code needs a case here and in message(); without one it goes out as "shell.unknown".
std::string_view wire_name(Code code) {
  switch (code) {
    case Code::not_a_web_url:
      return "shell.not_a_web_url";
    case Code::open_url_failed:
      return "shell.open_url_failed";
    case Code::notification_failed:
      return "shell.notification_failed";
    case Code::watch_failed:
      return "shell.watch_failed";
    case Code::tray_failed:
      return "shell.tray_failed";
    case Code::tray_icon_unwritable:
      return "shell.tray_icon_unwritable";
    case Code::login_item_failed:
      return "shell.login_item_failed";
    case Code::login_item_translocated:
      return "shell.login_item_translocated";
    case Code::view_report_invalid:
      return "shell.view_report_invalid";
    case Code::background_task_failed:
      return "shell.background_task_failed";
    case Code::page_file_unreadable:
      return "shell.page_file_unreadable";
    case Code::page_file_outside:
      return "shell.page_file_outside";
    case Code::page_file_not_regular:
      return "shell.page_file_not_regular";
  }
  return "shell.unknown";
}

std::string message(const Error& error) {
  const std::string& subject = error.subject;
  switch (error.code) {
    case Code::not_a_web_url:
      return "只能打开 http 或 https 地址：" + subject;
    case Code::open_url_failed:
      return "无法打开 " + subject + "：" + error.detail;
    case Code::notification_failed:
      return "无法显示通知：" + error.detail;
    case Code::watch_failed:
      // Without a detail the colon is left out too, so the text does not end in a dangling
      // separator.
      return error.detail.empty() ? "无法监视 " + subject
                                  : "无法监视 " + subject + "：" + error.detail;
    case Code::tray_failed:
      // Here the subject is the whole finished text, and the detail does not appear in it.
      return subject;
    case Code::tray_icon_unwritable:
      return error.detail;
    case Code::login_item_failed:
      // The subject acts as a switch: exactly "on" picks the wording for enabling, and any other
      // value the one for disabling.
      return std::string(subject == "on" ? "无法开启开机启动: " : "无法关闭开机启动: ") +
             error.detail;
    case Code::login_item_translocated:
      return "无法开启开机启动: " + error.detail;
    case Code::view_report_invalid:
      // An empty subject means the argument as a whole was not an object; otherwise it names the
      // invalid part.
      return std::string(surface::kAppKeepViewState) +
             (subject.empty() ? "：参数应为对象" : "：" + subject + " 无效");
    case Code::background_task_failed:
      return "无法启动后台任务";
    case Code::page_file_unreadable:
      return subject + ": " + error.detail;
    case Code::page_file_outside:
      return subject + ": outside the folder";
    case Code::page_file_not_regular:
      return subject + ": not a regular file";
  }
  return subject + ": " + error.detail;
}

commands::Rejection rejection(const Error& error) {
  // The detail is passed on separately even where message() leaves it out.
  return {std::string(wire_name(error.code)), message(error), error.detail};
}

}  // namespace ostrel::shell
