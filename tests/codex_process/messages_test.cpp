/*
 * A table maps each error to its wire name and its user-facing text, and one loop checks both.
 */
#include "codex_process/messages.h"

#include <gtest/gtest.h>

#include <set>

namespace ostrel::codex_process {
namespace {

// Every code's text, byte for byte: the one place the wording is held.
TEST(CodexProcessMessages, EachCodeHasItsText) {
  // The system's own wording is passed through as the detail and ends up unchanged at the end of
  // the text. The subject shows only in some texts: pgrep and the app path are named, while kitty
  // and osascript are not.
  const std::string os = "No such file or directory (os error 2)";
  const struct {
    Error error;
    std::string wire;
    std::string text;
  } rows[] = {
      {{Code::tool_not_started, "pgrep", os},
       "codex_process.tool_not_started",
       "无法执行 pgrep: " + os},
      {{Code::cli_not_ended, {}, "pkill: killing pid 7 failed: Operation not permitted"},
       "codex_process.cli_not_ended",
       "结束 Codex CLI 失败: pkill: killing pid 7 failed: Operation not permitted"},
      {{Code::cli_not_ended, {}, {}}, "codex_process.cli_not_ended", "结束 Codex CLI 失败: "},
      {{Code::terminal_not_started, "kitty", os},
       "codex_process.terminal_not_started",
       "无法通过终端启动 Codex CLI: " + os},
      {{Code::app_not_opened, "/Applications/Codex.app", os},
       "codex_process.app_not_opened",
       "无法打开 /Applications/Codex.app: " + os},
      {{Code::terminal_app_not_started, "osascript", os},
       "codex_process.terminal_app_not_started",
       "无法通过 Terminal 启动 Codex CLI: " + os},
  };
  // Six rows cover five codes, because cli_not_ended is listed with and without a detail. The set
  // counts distinct wire names, so two codes sharing one would fail the final check.
  std::set<std::string> wires;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.wire);
    EXPECT_EQ(message(row.error), row.text);
    EXPECT_EQ(wire_name(row.error.code), row.wire);
    wires.insert(row.wire);
  }
  EXPECT_EQ(wires.size(), 5u);
}

}  // namespace
}  // namespace ostrel::codex_process
