// How switching start at login failed. The subject is the entry's (or agent's) path, or the
// program's for `unsuitable_program`; the detail the system's text where it gave one.
#pragma once

#include <string_view>

#include "error/error.h"

namespace ostrel::autostart {

enum class Code {
  no_home,                  // no home folder to put the entry under
  unsuitable_program,       // a program path an entry cannot name (relative, or with a newline)
  read_failed,              // the entry could not be looked at or read
  create_directory_failed,  // its folder could not be made
  write_failed,             // the entry could not be written
  remove_failed,            // the entry could not be removed
};

using Error = ostrel::Error<Code>;

// The code's stable name, e.g. "autostart.write_failed".
[[nodiscard]] std::string_view wire_name(Code code);

}  // namespace ostrel::autostart
