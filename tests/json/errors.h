// A JSON failure as a test prints it: its code and its text.
#pragma once

#include <ostream>

#include "json/error.h"
#include "json/messages.h"

namespace ostrel::json {

inline std::ostream& operator<<(std::ostream& out, const Error& error) {
  return out << wire_name(error.code) << " (" << message(error) << ")";
}

}  // namespace ostrel::json
