// The texts of the shell's failures: the one place their wording lives.
#pragma once

#include <string>

#include "commands/command_set.h"
#include "shell/error.h"

namespace ostrel::shell {

[[nodiscard]] std::string message(const Error& error);

// The failure as a command refuses with it: code, text, and the system's detail.
[[nodiscard]] commands::Rejection rejection(const Error& error);

}  // namespace ostrel::shell
