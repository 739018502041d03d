// The texts of start-at-login failures: the one place their wording lives.
#pragma once

#include <string>

#include "autostart/error.h"

namespace ostrel::autostart {

[[nodiscard]] std::string message(const Error& error);

}  // namespace ostrel::autostart
