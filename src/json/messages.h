// The text a person reads for a JSON failure: the one place its wording lives, e.g.
// "invalid type: string \"x\", expected u32 at line 1 column 3" or "missing field
// `slug`" (no position when the value did not come from text).
#pragma once

#include <string>

#include "json/error.h"

namespace ostrel::json {

[[nodiscard]] std::string message(const Error& error);

}  // namespace ostrel::json
