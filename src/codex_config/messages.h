// The texts a person reads for a failure of the configuration manager: the one place
// their wording lives.
#pragma once

#include <string>

#include "codex_config/error.h"

namespace ostrel::codex_config {

[[nodiscard]] std::string message(const Error& error);
// The failure's text, then the settings kept and what already stands.
[[nodiscard]] std::string message(const OperationError& error);

}  // namespace ostrel::codex_config
