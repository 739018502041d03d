// The text shown for an operating-system error: its description followed by the
// error number, e.g. "No such file or directory (os error 2)".
#pragma once

#include <string>

namespace ostrel::codex_config {

[[nodiscard]] std::string os_error(int error_number);

}  // namespace ostrel::codex_config
