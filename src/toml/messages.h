// The text a person reads for a TOML failure: the one place its wording lives. Texts of
// the text's faults end " at line L, column C" (both from 1; the column counts
// characters).
#pragma once

#include <string>

#include "toml/error.h"

namespace ostrel::toml {

[[nodiscard]] std::string message(const Error& error);

}  // namespace ostrel::toml
