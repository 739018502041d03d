// Decoded TOML values, and the default text new values are written with.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "toml/error.h"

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

class Value;
struct Member;

// A date and/or time, one type for each of the four kinds. It keeps its text in
// RFC 3339 form ("T" and "Z" in upper case), which is exact where a
// broken-down time would round.
template <Type kind>
struct DateTime {
  std::string text;

  bool operator==(const DateTime&) const = default;
};
using OffsetDateTime = DateTime<Type::offset_datetime>;
using LocalDateTime = DateTime<Type::local_datetime>;
using LocalDate = DateTime<Type::local_date>;
using LocalTime = DateTime<Type::local_time>;

using Array = std::vector<Value>;
using Table = std::vector<Member>;  // in document order

// A decoded value: one of the types at a time.
class Value {
 public:
  // In the order of `Type`.
  using Data = std::variant<std::string, std::int64_t, double, bool, OffsetDateTime, LocalDateTime,
                            LocalDate, LocalTime, Array, Table>;

  Value() = default;  // the empty string
  explicit Value(Data data);

  static Value of_string(std::string s);
  static Value of_integer(std::int64_t i);
  static Value of_float(double d);
  static Value of_bool(bool b);
  static Value of_array(Array items);
  static Value of_table(Table members);

  Type type() const { return static_cast<Type>(data_.index()); }
  const Data& data() const { return data_; }

  // The value as a `T` (one of Data's types), or null when it holds another.
  template <typename T>
  const T* get_if() const {
    return std::get_if<T>(&data_);
  }
  template <typename T>
  T* get_if() {
    return std::get_if<T>(&data_);
  }

  // The text of a date/time of any kind, or null.
  const std::string* datetime_text() const;

  // The member named `key` of a table, or null.
  const Value* find(std::string_view key) const;

  bool operator==(const Value&) const = default;

 private:
  Data data_;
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

// Equal as TOML data: a table's members whatever their order, floats bit for
// bit (so that nan is nan).
bool same_data(const Value& a, const Value& b);

// Parses `text` as one TOML value (spaces and tabs around it are dropped).
// Anything else in the text, or an invalid value, is an error.
std::expected<Literal, Error> parse_value(std::string_view text);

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
