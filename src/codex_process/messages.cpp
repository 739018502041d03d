/*
 * Maps each failure code to a fixed identifier and to the Chinese sentence shown to people.
 * Neither switch has a default, so a compiler can warn when a new code lacks a case; the return
 * after each switch serves values outside the enumeration.
 */
#include "codex_process/messages.h"

#include "fs/messages.h"

namespace ostrel::codex_process {

std::string_view wire_name(Code code) {
  switch (code) {
    case Code::tool_not_started:
      return "codex_process.tool_not_started";
    case Code::cli_not_ended:
      return "codex_process.cli_not_ended";
    case Code::terminal_not_started:
      return "codex_process.terminal_not_started";
    case Code::app_not_opened:
      return "codex_process.app_not_opened";
    case Code::terminal_app_not_started:
      return "codex_process.terminal_app_not_started";
  }
  return "codex_process.unknown";
}

std::string message(const Error& error) {
  switch (error.code) {
    // Borrows the file-system module's wording for a program that did not start, passing on the
    // tool's name and the system's text.
    case Code::tool_not_started:
      return fs::message(fs::Error{fs::Code::program_not_started, error.subject, error.detail});
    case Code::cli_not_ended:
      return "结束 Codex CLI 失败: " + error.detail;
    case Code::terminal_not_started:
      return "无法通过终端启动 Codex CLI: " + error.detail;
    case Code::app_not_opened:
      return "无法打开 " + error.subject + ": " + error.detail;
    case Code::terminal_app_not_started:
      return "无法通过 Terminal 启动 Codex CLI: " + error.detail;
  }
  return std::string(wire_name(error.code));
}

}  // namespace ostrel::codex_process
