/*
 * Finds named values in a command's arguments and turns a missing or mistyped one into an error
 * text.
 */
#include "shell/dispatcher/arguments.h"

#include "json/decode.h"
#include "json/reader.h"
#include "shell/dispatcher/dispatcher.h"

namespace ostrel {

// The pointer leads into args and is valid only while args lives unchanged. A key holding null is
// found, not treated as missing.
const nlohmann::json* find_argument(const nlohmann::json& args, std::string_view key) {
  if (!args.is_object())
    return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

std::expected<std::string, std::string> string_argument(const nlohmann::json& args,
                                                        std::string_view command,
                                                        std::string_view key) {
  const nlohmann::json* value = find_argument(args, key);
  if (value == nullptr) {
    return std::unexpected(
        argument_error(command, key, "missing required key " + std::string(key)));
  }
  // An explicit null ends up here, so it is reported as a wrong type.
  if (!value->is_string()) {
    return std::unexpected(
        argument_error(command, key, json::invalid_type(json::from_json(*value), "a string")));
  }
  return value->get<std::string>();
}

}  // namespace ostrel
