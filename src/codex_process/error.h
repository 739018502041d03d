// How restarting Codex failed. The subject is the program, bundle or tool concerned where the
// text names it; the detail is the system's text (or the tool's complaint) as each code notes.
#pragma once

#include <string_view>

#include "error/error.h"

namespace ostrel::codex_process {

enum class Code {
  tool_not_started,          // subject: pgrep or pkill; detail: the system's text
  cli_not_ended,             // detail: what pkill wrote on its error stream, trimmed
  terminal_not_started,      // Linux; subject: the terminal emulator; detail: the system's text
  app_not_opened,            // macOS; subject: the app bundle; detail: the system's text
  terminal_app_not_started,  // macOS; detail: the system's text for osascript
};

using Error = ostrel::Error<Code>;

// The code's stable name, e.g. "codex_process.cli_not_ended".
[[nodiscard]] std::string_view wire_name(Code code);

}  // namespace ostrel::codex_process
