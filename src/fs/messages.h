// The text a person reads for a file failure: the one place its wording lives.
#pragma once

#include <string>

#include "fs/error.h"

namespace ostrel::fs {

[[nodiscard]] std::string message(const Error& error);

}  // namespace ostrel::fs
