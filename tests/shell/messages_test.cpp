/*
 * Turns each listed error into a rejection and compares its code, its text and its detail. The
 * texts are compared character by character, so a change of wording or punctuation in the
 * catalogue must be made here too.
 */
#include "shell/messages.h"

#include <gtest/gtest.h>

namespace ostrel::shell {
namespace {

// The catalogue: the one place the shell's failure texts are held.
TEST(ShellMessages, Texts) {
  struct Row {
    // Holds the code, then what the error is about, such as an address or path, then the detail,
    // often the system's own words.
    Error error;
    const char* code;
    const char* text;
  };
  // The parts are used differently by code. watch_failed drops the colon when the detail is empty,
  // tray_icon_unwritable shows the detail alone, and login_item_failed turns "on" or "off" into
  // the matching verb. The login item rows have an ASCII colon and a space where several others
  // have a full-width colon.
  const Row rows[] = {
      {{Code::not_a_web_url, "file:///etc/passwd", ""},
       "shell.not_a_web_url",
       "只能打开 http 或 https 地址：file:///etc/passwd"},
      {{Code::open_url_failed, "https://a.b/", "系统没有可以打开它的程序"},
       "shell.open_url_failed",
       "无法打开 https://a.b/：系统没有可以打开它的程序"},
      {{Code::notification_failed, "", "应用未在会话总线上注册"},
       "shell.notification_failed",
       "无法显示通知：应用未在会话总线上注册"},
      {{Code::watch_failed, "/h/.codex", "Permission denied"},
       "shell.watch_failed",
       "无法监视 /h/.codex：Permission denied"},
      {{Code::watch_failed, "/h/.codex", ""}, "shell.watch_failed", "无法监视 /h/.codex"},
      {{Code::tray_failed, "tray icon", ""}, "shell.tray_failed", "tray icon"},
      {{Code::tray_icon_unwritable, "/run/x", "无法写入 /run/x/tray-template.png：磁盘已满"},
       "shell.tray_icon_unwritable",
       "无法写入 /run/x/tray-template.png：磁盘已满"},
      {{Code::login_item_failed, "on", "需要批准"},
       "shell.login_item_failed",
       "无法开启开机启动: 需要批准"},
      {{Code::login_item_failed, "off", "未注册"},
       "shell.login_item_failed",
       "无法关闭开机启动: 未注册"},
      {{Code::login_item_translocated, "on", "请先把 Ostrel 移到“应用程序”文件夹"},
       "shell.login_item_translocated",
       "无法开启开机启动: 请先把 Ostrel 移到“应用程序”文件夹"},
      {{Code::view_report_invalid, "", ""},
       "shell.view_report_invalid",
       "app|keep_view_state：参数应为对象"},
      {{Code::view_report_invalid, "usage", ""},
       "shell.view_report_invalid",
       "app|keep_view_state：usage 无效"},
      {{Code::background_task_failed, "", ""}, "shell.background_task_failed", "无法启动后台任务"},
      {{Code::page_file_unreadable, "a.js", "No such file or directory"},
       "shell.page_file_unreadable",
       "a.js: No such file or directory"},
      {{Code::page_file_outside, "out.txt", ""},
       "shell.page_file_outside",
       "out.txt: outside the folder"},
      {{Code::page_file_not_regular, "pipe", ""},
       "shell.page_file_not_regular",
       "pipe: not a regular file"},
  };
  for (const Row& row : rows) {
    const commands::Rejection refused = rejection(row.error);
    EXPECT_EQ(refused.code, row.code);
    EXPECT_EQ(refused.text, row.text);
    // The detail is also passed on by itself, even where the text already contains it.
    EXPECT_EQ(refused.detail, row.error.detail);
  }
}

}  // namespace
}  // namespace ostrel::shell
