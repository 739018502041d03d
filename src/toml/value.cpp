#include "toml/value.h"

#include "text/unicode.h"
#include "toml/document.h"
#include "toml/parser.h"
#include "toml/syntax.h"

#include <charconv>
#include <cstdio>

namespace ostrel::toml {

Value Value::of_string(std::string s) {
  Value v;
  v.type = Type::string;
  v.text = std::move(s);
  return v;
}

Value Value::of_integer(std::int64_t i) {
  Value v;
  v.type = Type::integer;
  v.integer = i;
  return v;
}

Value Value::of_float(double d) {
  Value v;
  v.type = Type::floating;
  v.floating = d;
  return v;
}

Value Value::of_bool(bool b) {
  Value v;
  v.type = Type::boolean;
  v.boolean = b;
  return v;
}

Value Value::of_array(std::vector<Value> items) {
  Value v;
  v.type = Type::array;
  v.array = std::move(items);
  return v;
}

Value Value::of_table(std::vector<Member> members) {
  Value v;
  v.type = Type::table;
  v.table = std::move(members);
  return v;
}

const Value* Value::find(std::string_view key) const {
  for (const Member& m : table) {
    if (m.key == key) {
      return &m.value;
    }
  }
  return nullptr;
}

std::expected<Literal, std::string> parse_value(std::string_view text) {
  return Parser::parse_literal(text);
}

std::string quote_basic(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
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
  bool bare = !key.empty();
  for (char c : key) {
    bare = bare && detail::is_bare_key_char(c);
  }
  return bare ? std::string(key) : quote_basic(key);
}

namespace {

std::string float_text(double d) {
  if (d != d) {
    return "nan";
  }
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string out(buf, end);
  if (out == "inf" || out == "-inf") {
    return out;
  }
  if (out.find_first_of(".eE") == std::string::npos) {
    out += ".0";
  }
  return out;
}

bool valid_datetime(const Value& value) {
  Type type = Type::integer;
  auto end = detail::scan_number_or_datetime(value.text, 0, type);
  return !value.text.empty() && end && *end == value.text.size() && type == value.type;
}

void append_text(std::string& out, const Value& value) {
  switch (value.type) {
    case Type::string:
      out += quote_basic(value.text);
      break;
    case Type::integer:
      out += std::to_string(value.integer);
      break;
    case Type::floating:
      out += float_text(value.floating);
      break;
    case Type::boolean:
      out += value.boolean ? "true" : "false";
      break;
    case Type::offset_datetime:
    case Type::local_datetime:
    case Type::local_date:
    case Type::local_time:
      // A date/time text that is not one can only be written as a string.
      out += valid_datetime(value) ? value.text : quote_basic(value.text);
      break;
    case Type::array:
      out += '[';
      for (std::size_t i = 0; i < value.array.size(); ++i) {
        out += i == 0 ? "" : ", ";
        append_text(out, value.array[i]);
      }
      out += ']';
      break;
    case Type::table:
      if (value.table.empty()) {
        out += "{}";
        break;
      }
      out += "{ ";
      for (std::size_t i = 0; i < value.table.size(); ++i) {
        out += i == 0 ? "" : ", ";
        out += render_key(value.table[i].key);
        out += " = ";
        append_text(out, value.table[i].value);
      }
      out += " }";
      break;
  }
}

}  // namespace

Literal to_literal(const Value& value) {
  Literal literal;
  append_text(literal.text, value);
  literal.value = detail::decode_value(literal.text);
  return literal;
}

}  // namespace ostrel::toml
