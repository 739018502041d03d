// How a test failure shows a codex_process Error: its wire name, subject and detail.
#pragma once

#include <ostream>

#include "codex_process/error.h"

namespace ostrel::codex_process {

inline std::ostream& operator<<(std::ostream& out, const Error& error) {
  return out << wire_name(error.code) << " [" << error.subject << "] [" << error.detail << "]";
}

}  // namespace ostrel::codex_process
