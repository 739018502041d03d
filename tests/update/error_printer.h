// How a test failure shows an update Error: its wire name, subject and detail.
#pragma once

#include <ostream>

#include "update/error.h"

namespace ostrel::update {

inline std::ostream& operator<<(std::ostream& out, const Error& error) {
  return out << wire_name(error.code) << " [" << error.subject << "] [" << error.detail << "]";
}

}  // namespace ostrel::update
