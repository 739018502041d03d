// The lexical rules of TOML 1.0 scalars: scanning (with full validation) and
// decoding of text already known to be valid. Internal to the toml module.
#pragma once

#include "toml/error.h"
#include "toml/value.h"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::toml::detail {

inline bool is_ws(char c) {
  return c == ' ' || c == '\t';
}
inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
inline bool is_bare_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-';
}
// A character no TOML text may hold outside a newline: C0 controls but tab, and DEL.
inline bool is_control(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u < 0x20 && c != '\t') || u == 0x7f;
}

// A fault at byte `pos` of the text, in the parser's words.
struct SyntaxError {
  std::size_t pos;
  std::string what;
  Code code = Code::syntax_error;
};

// End offset of the token that starts at `pos`, or the fault.
using Scan = std::expected<std::size_t, SyntaxError>;

// Offset of the first byte that is not valid UTF-8, or npos.

// Strings of all four kinds; `text[pos]` is the opening quote.
Scan scan_string(std::string_view text, std::size_t pos);
// A number or a date/time; sets `type` to what was found.
Scan scan_number_or_datetime(std::string_view text, std::size_t pos, Type& type);

// The content of a valid string token (quotes included), escapes resolved.
std::string decode_string(std::string_view raw);
// A valid scalar token: string, number, boolean or date/time.
Value decode_scalar(std::string_view raw);
// Any valid value text, including arrays and inline tables.
Value decode_value(std::string_view raw);

// One member of an inline table: its key (the parts of a dotted key decoded),
// the exact text of the key and of the value, and the value decoded.
struct InlineMember {
  std::vector<std::string> path;
  std::string_view key_text;
  std::string_view value_text;
  Value value;
};

// The members of valid inline table text (`{ ... }`), in order.
std::vector<InlineMember> inline_members(std::string_view raw);

// "'c'" for a printable character, "U+XXXX" otherwise (for messages).
std::string describe_char(std::string_view text, std::size_t pos);

}  // namespace ostrel::toml::detail
