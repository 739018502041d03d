// The text a person reads when restarting Codex failed: the one place its wording lives.
#pragma once

#include <string>

#include "codex_process/error.h"

namespace ostrel::codex_process {

[[nodiscard]] std::string message(const Error& error);

}  // namespace ostrel::codex_process
