// The texts of the command table's refusals: the one place their wording lives. They are
// developers' texts (a page or a script sent a malformed call), kept in English as the page's
// own checks word them.
#pragma once

#include <string>
#include <string_view>

#include "commands/command_set.h"
#include "commands/error.h"

namespace ostrel::commands {

// A refusal of `command` concerning the argument `key`: `reason` is the decoder's own text
// ("missing required key k", "invalid type: null, expected a string").
[[nodiscard]] Rejection argument_rejection(Code code, std::string_view command,
                                           std::string_view key, std::string reason);

// The text of a refusal that concerns no argument.
[[nodiscard]] std::string message(const Error& error);

// The refusal as a command answers with it.
[[nodiscard]] Rejection rejection(const Error& error);

}  // namespace ostrel::commands
