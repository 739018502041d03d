// How a file operation of ours, or a run of an outside program, failed. The subject is the path
// (as text) or the program, the detail the system's text of the error number where there is
// one.
#pragma once

#include <string_view>

#include "error/error.h"

namespace ostrel::fs {

enum class Code {
  read_failed,         // the system refused a look at or a read of the file
  broken_link,         // a symbolic link to nothing: writing through it would create its target
  not_a_regular_file,  // a FIFO, a device or a socket in the file's place
  not_utf8,            // the file's bytes are not UTF-8 text
  create_directory_failed,  // a folder on the way to the file could not be made
  write_failed,             // the replacement could not be written or put in place
  remove_failed,            // the file could not be deleted
  changed_since_read,       // a checked replacement found someone else's write since the read
  program_not_started,      // the system could not start the program (run or launched)
};

using Error = ostrel::Error<Code>;

// The code's stable name, e.g. "fs.write_failed".
[[nodiscard]] std::string_view wire_name(Code code);

}  // namespace ostrel::fs
