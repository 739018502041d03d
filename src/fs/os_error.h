// The one text of an operating-system error number, as every message shows it.
#pragma once

#include <string>

namespace ostrel::fs {

// The system's text ending with the number, e.g. "No such file or directory (os error 2)".
[[nodiscard]] std::string os_error(int error_number);

}  // namespace ostrel::fs
