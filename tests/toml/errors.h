// A TOML failure as a test prints it: its code and its text.
#pragma once

#include <ostream>

#include "toml/error.h"
#include "toml/messages.h"

namespace ostrel::toml {

inline std::ostream& operator<<(std::ostream& out, const Error& error) {
  return out << wire_name(error.code) << " (" << message(error) << ")";
}

}  // namespace ostrel::toml
