// The text a person reads when the usage query failed: the one place its wording lives.
#pragma once

#include <string>

#include "account_usage/error.h"

namespace ostrel::account_usage {

[[nodiscard]] std::string message(const Error& error);

}  // namespace ostrel::account_usage
