// Strict JSON reading: the whole text must be one value followed by white space only.
// A failure is a syntax_error (the reader's words) or too_deep, at "line L column C".
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "json/error.h"
#include "json/node.h"

namespace ostrel::json {

// Nesting deeper than this is refused rather than risking the stack.
inline constexpr std::size_t max_depth = 128;

[[nodiscard]] std::expected<Node, Error> parse(std::string_view text);

// The library's value of a text from outside (a file, a message, an argument), read
// by parse() first so that no value nested deeper than max_depth is ever built: the
// library's destructor and dump() recurse. Keys keep their text order; of a key given
// twice the last value counts.
[[nodiscard]] std::expected<nlohmann::ordered_json, Error> parse_value(std::string_view text);

// "line L column C", the subject of an error at `where`; empty when it is unknown.
[[nodiscard]] std::string position_text(Position where);

// The library's value of a tree read by parse().
[[nodiscard]] nlohmann::ordered_json to_value(const Node& node);

// The same tree for a value that is already parsed; positions are unknown.
[[nodiscard]] Node from_json(const nlohmann::ordered_json& value);

}  // namespace ostrel::json
