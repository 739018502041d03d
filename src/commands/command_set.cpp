#include "commands/command_set.h"

#include <exception>

namespace ostrel::commands {

void CommandSet::add(std::string name, CommandMode mode, Handler handler) {
  commands_[std::move(name)] = Command{mode, std::move(handler)};
}

const Command* CommandSet::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

CommandResult CommandSet::call(std::string_view name, const Arguments& args,
                               const CallContext& ctx) const {
  const Command* command = find(name);
  if (command == nullptr)
    return std::unexpected(not_found_text(name));
  // Handlers return errors as values; this is the one guard at the boundary, for
  // what a library may still throw (an allocation, a JSON conversion).
  try {
    return command->handler(args, ctx);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::string CommandSet::not_found_text(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

}  // namespace ostrel::commands
