/*
 * Turns a refusal's code into its stable wire name and its English text, and packs both with the
 * bare detail into a Rejection. Argument faults with a known key go through argument_rejection,
 * the rest through rejection.
 */
#include "commands/messages.h"

namespace ostrel::commands {

std::string_view wire_name(Code code) {
  // There is no default, so a compiler can warn when a new code lacks a name; the last return
  // serves values outside the enumeration.
  switch (code) {
    case Code::unknown_command:
      return "commands.unknown_command";
    case Code::invalid_message:
      return "commands.invalid_message";
    case Code::missing_argument:
      return "commands.missing_argument";
    case Code::invalid_argument:
      return "commands.invalid_argument";
    case Code::duplicate_argument:
      return "commands.duplicate_argument";
    case Code::handler_threw:
      return "commands.handler_threw";
  }
  return "commands.unknown";
}

Rejection argument_rejection(Code code, std::string_view command, std::string_view key,
                             std::string reason) {
  // The text must be built before reason is moved into the Rejection as its detail.
  std::string text = "invalid args `" + std::string(key) + "` for command `" +
                     std::string(command) + "`: " + reason;
  return Rejection(std::string(wire_name(code)), std::move(text), std::move(reason));
}

std::string message(const Error& error) {
  switch (error.code) {
    case Code::unknown_command:
      return "command " + error.subject + " not found";
    case Code::invalid_message:
      // Without a detail the colon is left out too.
      return error.detail.empty() ? "invalid bridge message"
                                  : "invalid bridge message: " + error.detail;
    case Code::missing_argument:
    case Code::invalid_argument:
    case Code::duplicate_argument:
      return "invalid args for command `" + error.subject + "`: " + error.detail;
    case Code::handler_threw:
      return error.detail;
  }
  return error.detail;
}

Rejection rejection(const Error& error) {
  return Rejection(std::string(wire_name(error.code)), message(error), error.detail);
}

}  // namespace ostrel::commands
