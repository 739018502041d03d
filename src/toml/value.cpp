/*
 * Builds, compares and writes decoded values. For writing, to_literal visits the variant with
 * Writer, which appends the text of scalars and goes back through append_text for the items of
 * arrays and tables. The finished text is then decoded again, so a Literal's value describes its
 * text even where the writer had to substitute something. same_data ignores the order of table
 * members, while the defaulted operator== does not.
 */
#include "toml/value.h"

#include <fmt/format.h>

#include "text/unicode.h"
#include "toml/document.h"
#include "toml/parser.h"
#include "toml/syntax.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel::toml {

namespace {

// type() reads the Type from the index of the alternative held.
template <Type type, typename T>
constexpr bool held_at =
    std::is_same_v<std::variant_alternative_t<std::to_underlying(type), Value::Data>, T>;
// Reordering Type or Data without the other stops the build here; otherwise type() would name one
// kind while the variant held another.
static_assert(held_at<Type::string, std::string> && held_at<Type::integer, std::int64_t> &&
              held_at<Type::floating, double> && held_at<Type::boolean, bool> &&
              held_at<Type::offset_datetime, OffsetDateTime> &&
              held_at<Type::local_datetime, LocalDateTime> &&
              held_at<Type::local_date, LocalDate> && held_at<Type::local_time, LocalTime> &&
              held_at<Type::array, Array> && held_at<Type::table, Table>);

}  // namespace

Value::Value(Data data) : data_(std::move(data)) {}

Value Value::of_string(std::string s) {
  return Value(Data(std::move(s)));
}

Value Value::of_integer(std::int64_t i) {
  return Value(Data(i));
}

Value Value::of_float(double d) {
  return Value(Data(d));
}

Value Value::of_bool(bool b) {
  return Value(Data(b));
}

Value Value::of_array(Array items) {
  return Value(Data(std::move(items)));
}

Value Value::of_table(Table members) {
  return Value(Data(std::move(members)));
}

const std::string* Value::datetime_text() const {
  return std::visit(
      [](const auto& v) -> const std::string* {
        // Among the alternatives only the DateTime kinds have a `text` member, so the choice is
        // made at compile time and a further date/time kind would need no change.
        if constexpr (requires { v.text; }) {
          return &v.text;
        } else {
          return nullptr;
        }
      },
      data_);
}

// Searches in document order and returns the first match. The pointer refers into this value, so
// it lasts only as long as the table is neither changed nor destroyed.
const Value* Value::find(std::string_view key) const {
  if (const Table* table = get_if<Table>()) {
    for (const Member& m : *table) {
      if (m.key == key) {
        return &m.value;
      }
    }
  }
  return nullptr;
}

bool same_data(const Value& a, const Value& b) {
  if (a.type() != b.type())
    return false;
  // Comparing bits makes a nan equal to itself but tells 0.0 from -0.0, the reverse of == on both
  // counts.
  if (const double* x = a.get_if<double>())
    return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(*b.get_if<double>());
  if (const Array* items = a.get_if<Array>())
    return std::ranges::equal(*items, *b.get_if<Array>(), same_data);
  if (const Table* members = a.get_if<Table>()) {
    const Table& others = *b.get_if<Table>();
    if (members->size() != others.size())
      return false;
    // By key, so that two tables compare in n log n whatever their order.
    auto sorted = [](const Table& table) {
      std::vector<const Member*> out;
      out.reserve(table.size());
      for (const Member& member : table)
        out.push_back(&member);
      std::ranges::sort(out, {}, &Member::key);
      return out;
    };
    const std::vector<const Member*> left = sorted(*members);
    const std::vector<const Member*> right = sorted(others);
    for (std::size_t i = 0; i < left.size(); ++i) {
      if (left[i]->key != right[i]->key || !same_data(left[i]->value, right[i]->value))
        return false;
    }
    return true;
  }
  return a == b;
}

std::expected<Literal, Error> parse_value(std::string_view text) {
  return Parser::parse_literal(text);
}

std::string quote_basic(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      // A stray continuation byte is given length 2 and then fails the validity check. After a
      // failure only one byte is skipped, so a three-byte sequence cut to two bytes yields two
      // U+FFFD.
      std::size_t len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
      if (s.size() - i >= len &&
          text::first_invalid_utf8(s.substr(i, len)) == std::string_view::npos) {
        out.append(s, i, len);
        i += len;
      } else {
        out += "\xEF\xBF\xBD";  // U+FFFD
        ++i;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

std::string render_key(std::string_view key) {
  // An empty key has no bare form and must be written as "".
  bool bare = !key.empty();
  for (char c : key) {
    bare = bare && detail::is_bare_key_char(c);
  }
  return bare ? std::string(key) : quote_basic(key);
}

namespace {

std::string float_text(double d) {
  // Only nan differs from itself. Its sign and payload are not written.
  if (d != d) {
    return "nan";
  }
  // The shortest text that reads back as the same double (fmt: Apple's library has
  // to_chars for double only from macOS 13.3).
  std::string out = fmt::format("{}", d);
  if (out == "inf" || out == "-inf") {
    return out;
  }
  // Without a point or an exponent the text would read back as an integer: 1 becomes 1.0, while
  // 1e+16 is already a float.
  if (out.find_first_of(".eE") == std::string::npos) {
    out += ".0";
  }
  return out;
}

// A date/time text that is not one can only be written as a string.
template <Type kind>
std::string datetime_literal(const DateTime<kind>& value) {
  Type found = Type::integer;
  auto end = detail::scan_number_or_datetime(value.text, 0, found);
  // The scan must use up the whole text and find this very kind. A LocalDate holding
  // "1979-05-27T07:32:00" is thus quoted, as it would otherwise read back as another type.
  const bool valid = !value.text.empty() && end && *end == value.text.size() && found == kind;
  return valid ? value.text : quote_basic(value.text);
}

// Declared ahead because Writer and append_text call each other for nested values.
void append_text(std::string& out, const Value& value);

// Appends the text of each type of value.
struct Writer {
  std::string& out;
  void operator()(const std::string& s) { out += quote_basic(s); }
  void operator()(std::int64_t i) { out += std::to_string(i); }
  void operator()(double d) { out += float_text(d); }
  void operator()(bool b) { out += b ? "true" : "false"; }
  template <Type kind>
  void operator()(const DateTime<kind>& d) {
    out += datetime_literal(d);
  }
  void operator()(const Array& items) {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
      out += i == 0 ? "" : ", ";
      append_text(out, items[i]);
    }
    out += ']';
  }
  void operator()(const Table& members) {
    if (members.empty()) {
      out += "{}";
      return;
    }
    out += "{ ";
    for (std::size_t i = 0; i < members.size(); ++i) {
      out += i == 0 ? "" : ", ";
      out += render_key(members[i].key);
      out += " = ";
      append_text(out, members[i].value);
    }
    out += " }";
  }
};

void append_text(std::string& out, const Value& value) {
  std::visit(Writer{out}, value.data());
}

}  // namespace

Literal to_literal(const Value& value) {
  Literal literal;
  append_text(literal.text, value);
  // Decoding the text, not copying `value`, picks up what writing changed, such as invalid UTF-8
  // replaced by U+FFFD or a malformed date that became a string.
  literal.value = detail::decode_value(literal.text);
  return literal;
}

}  // namespace ostrel::toml
