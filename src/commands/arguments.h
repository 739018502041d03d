// Decoding a command's named arguments from its JSON object: the one decoder of
// every command's arguments, with one refusal per fault. A missing key is refused as
// `missing_argument`, a key that is present with another type (null included) as
// `invalid_argument` with the JSON decoder's reason; both name the key and the command.
// Arguments are read where the call arrives, so a fault is refused here, ready to answer.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_set.h"
#include "commands/messages.h"

namespace ostrel::commands {

// The value under `key`, or nullptr when the arguments are not an object or lack it.
[[nodiscard]] const nlohmann::ordered_json* find_argument(const Arguments& args,
                                                          std::string_view key);

[[nodiscard]] std::expected<std::string, Rejection> string_argument(const Arguments& args,
                                                                    std::string_view command,
                                                                    std::string_view key);

[[nodiscard]] std::expected<bool, Rejection> bool_argument(const Arguments& args,
                                                           std::string_view command,
                                                           std::string_view key);

[[nodiscard]] std::expected<std::uint32_t, Rejection> u32_argument(const Arguments& args,
                                                                   std::string_view command,
                                                                   std::string_view key);

// Absent or null is nothing; otherwise a signed 32-bit integer.
[[nodiscard]] std::expected<std::optional<std::int32_t>, Rejection> optional_i32_argument(
    const Arguments& args, std::string_view command, std::string_view key);

}  // namespace ostrel::commands
