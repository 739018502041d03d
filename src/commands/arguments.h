// Decoding a command's named arguments from its JSON object: the one decoder of
// every command's arguments, with one message per fault. A missing key is
// "missing required key K"; a key that is present with another type (null
// included) is the JSON reader's "invalid type: ..." text. Both come wrapped in
// argument_error, naming the key and the command.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_set.h"

namespace ostrel::commands {

// "invalid args `apiKey` for command `apply_codex_config`: missing required key apiKey"
[[nodiscard]] std::string argument_error(std::string_view command, std::string_view key,
                                         std::string_view reason);

// The value under `key`, or nullptr when the arguments are not an object or lack it.
[[nodiscard]] const nlohmann::ordered_json* find_argument(const Arguments& args,
                                                          std::string_view key);

[[nodiscard]] std::expected<std::string, std::string> string_argument(const Arguments& args,
                                                                      std::string_view command,
                                                                      std::string_view key);

[[nodiscard]] std::expected<bool, std::string> bool_argument(const Arguments& args,
                                                             std::string_view command,
                                                             std::string_view key);

[[nodiscard]] std::expected<std::uint32_t, std::string> u32_argument(const Arguments& args,
                                                                     std::string_view command,
                                                                     std::string_view key);

// Absent or null is nothing; otherwise a signed 32-bit integer.
[[nodiscard]] std::expected<std::optional<std::int32_t>, std::string> optional_i32_argument(
    const Arguments& args, std::string_view command, std::string_view key);

}  // namespace ostrel::commands
