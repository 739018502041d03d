// Decoding of value text that the parser has already validated.
#include "toml/syntax.h"

#include <algorithm>
#include <utility>

namespace ostrel::toml::detail {
namespace {

// Walks the text once with a single cursor, `pos_`, which each method leaves just after what it
// read. Scan results are dereferenced and closing brackets awaited without a check, so text that
// has not been validated must not come here.
class ValueDecoder {
 public:
  explicit ValueDecoder(std::string_view raw) : raw_(raw) {}

  // The first character decides the form, so the cursor must stand on the value itself; leading
  // blanks are not skipped.
  Value value() {
    char c = raw_[pos_];
    if (c == '[') {
      return array();
    }
    if (c == '{') {
      return inline_table();
    }
    std::size_t begin = pos_;
    if (c == '"' || c == '\'') {
      pos_ = *scan_string(raw_, pos_);
    } else if (c == 't' || c == 'f') {
      // Validated text starting with these letters can only be true or false, so the length
      // follows from the letter.
      pos_ += c == 't' ? 4 : 5;
    } else {
      Type type = Type::integer;
      pos_ = *scan_number_or_datetime(raw_, pos_, type);
    }
    return decode_scalar(raw_.substr(begin, pos_ - begin));
  }

  // Starts on the opening brace and keeps dotted keys as paths. For `{ a.b = 1 }` it gives one
  // member with path a, b, key text "a.b" and value text "1".
  std::vector<InlineMember> members() {
    std::vector<InlineMember> out;
    ++pos_;
    skip_ws();
    while (raw_[pos_] != '}') {
      InlineMember m;
      const std::size_t key_begin = pos_;
      m.path.push_back(key());
      // Noted before blanks are skipped, so that the key text does not take in the space before a
      // dot or the equals sign.
      std::size_t key_end = pos_;
      skip_ws();
      while (raw_[pos_] == '.') {
        ++pos_;
        skip_ws();
        m.path.push_back(key());
        key_end = pos_;
        skip_ws();
      }
      m.key_text = raw_.substr(key_begin, key_end - key_begin);
      ++pos_;  // '='
      skip_ws();
      const std::size_t value_begin = pos_;
      m.value = value();
      m.value_text = raw_.substr(value_begin, pos_ - value_begin);
      out.push_back(std::move(m));
      skip_ws();
      if (raw_[pos_] == ',') {
        ++pos_;
        skip_ws();
      }
    }
    ++pos_;
    return out;
  }

 private:
  // White space, line breaks and comments between array items.
  void skip_trivia() {
    while (pos_ < raw_.size()) {
      char c = raw_[pos_];
      if (is_ws(c) || c == '\n' || c == '\r') {
        ++pos_;
      } else if (c == '#') {
        // Stops at the line break and leaves it to the outer loop, which skips it as white space.
        while (pos_ < raw_.size() && raw_[pos_] != '\n') {
          ++pos_;
        }
      } else {
        break;
      }
    }
  }

  void skip_ws() {
    while (pos_ < raw_.size() && is_ws(raw_[pos_])) {
      ++pos_;
    }
  }

  Value array() {
    Array items;
    ++pos_;
    skip_trivia();
    while (raw_[pos_] != ']') {
      items.push_back(value());
      skip_trivia();
      if (raw_[pos_] == ',') {
        ++pos_;
        skip_trivia();
      }
    }
    ++pos_;
    return Value::of_array(std::move(items));
  }

  // Quoted keys are decoded, so "a" and a bare a give the same name; a dot inside quotes stays
  // part of the key.
  std::string key() {
    std::size_t begin = pos_;
    if (raw_[pos_] == '"' || raw_[pos_] == '\'') {
      pos_ = *scan_string(raw_, pos_);
      return decode_string(raw_.substr(begin, pos_ - begin));
    }
    while (pos_ < raw_.size() && is_bare_key_char(raw_[pos_])) {
      ++pos_;
    }
    return std::string(raw_.substr(begin, pos_ - begin));
  }

  // Nests the flat members: with `{ a.b = 1, a.c = 2 }` the first creates table a holding b, and
  // the second finds that a and adds c.
  Value inline_table() {
    Table root;
    for (InlineMember& m : members()) {
      // Valid text: the tables a dotted key runs through are tables.
      Table* table = &root;
      for (std::size_t i = 0; i + 1 < m.path.size(); ++i) {
        auto next = std::find_if(table->begin(), table->end(),
                                 [&](const Member& member) { return member.key == m.path[i]; });
        if (next == table->end()) {
          table->push_back(Member{m.path[i], Value::of_table({})});
          // Looked up again because push_back may have moved the members and made the old iterator
          // invalid.
          next = table->end() - 1;
        }
        table = next->value.get_if<Table>();
      }
      table->push_back(Member{std::move(m.path.back()), std::move(m.value)});
    }
    return Value::of_table(std::move(root));
  }

  std::string_view raw_;
  std::size_t pos_ = 0;
};

}  // namespace

// Decodes the one value at the start of `raw`; anything after it is not looked at.
Value decode_value(std::string_view raw) {
  return ValueDecoder(raw).value();
}

std::vector<InlineMember> inline_members(std::string_view raw) {
  return ValueDecoder(raw).members();
}

}  // namespace ostrel::toml::detail
