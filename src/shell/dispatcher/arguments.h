// Decoding a command's named arguments from its JSON object. Every failure is the
// bridge's argument-error text, naming the key and the command.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace ostrel {

// The value under `key`, or nullptr when the arguments are not an object or lack it.
[[nodiscard]] const nlohmann::json* find_argument(const nlohmann::json& args, std::string_view key);

// A required string: missing, null or another type is refused.
[[nodiscard]] std::expected<std::string, std::string> string_argument(const nlohmann::json& args,
                                                                      std::string_view command,
                                                                      std::string_view key);

}  // namespace ostrel
