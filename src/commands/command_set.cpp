#include "commands/command_set.h"

#include <exception>

#include "commands/messages.h"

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
    return std::unexpected(rejection(Error{Code::unknown_command, std::string(name), {}}));
  // Handlers return errors as values; this is the one guard at the boundary, for
  // what a library may still throw (an allocation, a JSON conversion).
  try {
    return command->handler(args, ctx);
  } catch (const std::exception& e) {
    return std::unexpected(rejection(Error{Code::handler_threw, std::string(name), e.what()}));
  }
}

}  // namespace ostrel::commands
