// Decoding of value text that the parser has already validated.
#include "toml/syntax.h"

namespace ostrel::toml::detail {
namespace {

class ValueDecoder {
 public:
  explicit ValueDecoder(std::string_view raw) : raw_(raw) {}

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
      pos_ += c == 't' ? 4 : 5;
    } else {
      Type type = Type::integer;
      pos_ = *scan_number_or_datetime(raw_, pos_, type);
    }
    return decode_scalar(raw_.substr(begin, pos_ - begin));
  }

  std::vector<InlineMember> members() {
    std::vector<InlineMember> out;
    ++pos_;
    skip_ws();
    while (raw_[pos_] != '}') {
      InlineMember m;
      const std::size_t key_begin = pos_;
      m.path.push_back(key());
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
    Value v;
    v.type = Type::array;
    ++pos_;
    skip_trivia();
    while (raw_[pos_] != ']') {
      v.array.push_back(value());
      skip_trivia();
      if (raw_[pos_] == ',') {
        ++pos_;
        skip_trivia();
      }
    }
    ++pos_;
    return v;
  }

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

  Value inline_table() {
    Value v;
    v.type = Type::table;
    for (InlineMember& m : members()) {
      Value* table = &v;
      for (std::size_t i = 0; i + 1 < m.path.size(); ++i) {
        Value* next = const_cast<Value*>(table->find(m.path[i]));
        if (next == nullptr) {
          table->table.push_back(Member{m.path[i], Value::of_table({})});
          next = &table->table.back().value;
        }
        table = next;
      }
      table->table.push_back(Member{std::move(m.path.back()), std::move(m.value)});
    }
    return v;
  }

  std::string_view raw_;
  std::size_t pos_ = 0;
};

}  // namespace

Value decode_value(std::string_view raw) {
  return ValueDecoder(raw).value();
}

std::vector<InlineMember> inline_members(std::string_view raw) {
  return ValueDecoder(raw).members();
}

}  // namespace ostrel::toml::detail
