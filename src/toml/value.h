// Decoded TOML values, and the default text new values are written with.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::toml {

enum class Type : std::uint8_t {
  string,
  integer,
  floating,
  boolean,
  offset_datetime,
  local_datetime,
  local_date,
  local_time,
  array,
  table,
};

struct Member;

// A decoded value. Only the members that belong to `type` are meaningful.
// Date and time values keep their text in RFC 3339 form ("T" and "Z" in upper
// case), which is exact where a broken-down time would round.
struct Value {
  Type type = Type::string;
  std::string text;  // string, and the date/time types
  std::int64_t integer = 0;
  double floating = 0;
  bool boolean = false;
  std::vector<Value> array;
  std::vector<Member> table;  // in document order

  static Value of_string(std::string s);
  static Value of_integer(std::int64_t i);
  static Value of_float(double d);
  static Value of_bool(bool b);
  static Value of_array(std::vector<Value> items);
  static Value of_table(std::vector<Member> members);

  // The member named `key` of a table, or null.
  const Value* find(std::string_view key) const;

  bool operator==(const Value&) const = default;
};

struct Member {
  std::string key;
  Value value;

  bool operator==(const Member&) const = default;
};

// A value together with the exact TOML text it is written as.
struct Literal {
  std::string text;
  Value value;
};

// Parses `text` as one TOML value (spaces and tabs around it are dropped).
// Anything else in the text, or an invalid value, gives an error message.
std::expected<Literal, std::string> parse_value(std::string_view text);

// The default text of a value: strings as basic strings, tables as inline
// tables, arrays and inline tables with ", " between items.
Literal to_literal(const Value& value);

// `s` as a TOML basic string, with quotes, backslashes and control characters
// escaped. Bytes that are not valid UTF-8 become U+FFFD, since a TOML document
// cannot hold them.
std::string quote_basic(std::string_view s);

// `key` as written in a dotted key or header: bare when it can be, else quoted.
std::string render_key(std::string_view key);

}  // namespace ostrel::toml
