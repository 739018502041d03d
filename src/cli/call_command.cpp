#include "cli/call_command.h"

#include <ostream>

#include "commands/arguments.h"
#include "commands/messages.h"
#include "json/decode.h"
#include "json/messages.h"
#include "json/reader.h"

namespace ostrel::cli {
namespace {

// Member `i` of `object` as a decoding error when an earlier member has its key.
std::optional<json::Error> repeated_key(const json::Node& object, std::size_t i) {
  const json::Member& member = object.members[i];
  for (std::size_t k = 0; k < i; ++k) {
    if (object.members[k].key == member.key)
      return json::duplicate_field(member);
  }
  return std::nullopt;
}

// The first key given twice in any object of `node`, as a decoding error.
std::optional<json::Error> first_duplicate(const json::Node& node) {
  for (std::size_t i = 0; i < node.members.size(); ++i) {
    if (auto repeated = repeated_key(node, i))
      return repeated;
    if (auto inner = first_duplicate(node.members[i].value))
      return inner;
  }
  for (const json::Node& item : node.items) {
    if (auto inner = first_duplicate(item))
      return inner;
  }
  return std::nullopt;
}

// A text from the command line may say what a page's object cannot: a key twice.
// That is refused, naming the argument it is in.
std::expected<commands::Arguments, commands::Rejection> decode_args(const std::string& command,
                                                                    const std::string& text) {
  auto node = json::parse(text);
  if (!node)
    return std::unexpected(commands::rejection(
        {commands::Code::invalid_argument, command, json::message(node.error())}));
  for (std::size_t i = 0; i < node->members.size(); ++i) {
    std::optional<json::Error> duplicate = repeated_key(*node, i);
    if (!duplicate)
      duplicate = first_duplicate(node->members[i].value);
    if (duplicate) {
      return std::unexpected(commands::argument_rejection(commands::Code::duplicate_argument,
                                                          command, node->members[i].key,
                                                          json::message(*duplicate)));
    }
  }
  return json::to_value(*node);
}

}  // namespace

int call_command(const commands::CommandSet& commands, const std::string& command,
                 const std::optional<std::string>& args_text, std::ostream& out,
                 std::ostream& err) {
  if (commands.find(command) == nullptr) {
    err << commands::message({commands::Code::unknown_command, command, {}}) << '\n';
    return 1;
  }
  commands::Arguments args = commands::Arguments::object();
  if (args_text) {
    auto decoded = decode_args(command, *args_text);
    if (!decoded) {
      err << decoded.error().text << '\n';
      return 1;
    }
    args = std::move(*decoded);
  }
  // The command line has no threads of its own: every command runs inline.
  commands::CommandResult result =
      commands.call(command, args, commands::CallContext{.window_label = "cli"});
  if (!result) {
    err << result.error().text << '\n';
    return 1;
  }
  out << result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  return 0;
}

}  // namespace ostrel::cli
