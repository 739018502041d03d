// Why the command table refused a call before any feature ran: the call named no command we
// have, its message or arguments were not of the shape the command reads, or a library threw.
// The subject is the command's name; for an argument, the argument's key follows in `key`.
#pragma once

#include <string>
#include <string_view>

#include "error/error.h"

namespace ostrel::commands {

enum class Code {
  unknown_command,   // no command of that name
  invalid_message,   // the page's message is not a JSON object naming a command
  missing_argument,  // a required argument is absent
  invalid_argument,  // an argument of another type or out of range, or the arguments not an object
  duplicate_argument,  // a key given twice in a command line's arguments
  handler_threw,       // a library threw inside the command: the detail is its text
};

using Error = ostrel::Error<Code>;

// The code's stable name, e.g. "commands.missing_argument".
[[nodiscard]] std::string_view wire_name(Code code);

}  // namespace ostrel::commands
