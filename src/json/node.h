// A JSON value read by the strict reader: the value together with where it ended in
// the text, and every member of an object in text order, duplicates included, so that
// decoders can name the position of a problem and refuse a key given twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::json {

// Line and column (both from 1) of the last character of a value. Line 0 means the
// value did not come from text (for example it was converted from a parsed object).
struct Position {
  std::size_t line = 0;
  std::size_t column = 0;
};

struct Member;

struct Node {
  enum class Kind { null, boolean, integer, unsigned_integer, floating, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  double floating = 0;
  std::string text;  // the string value, or the literal text of a floating-point number
  std::vector<Node> items;
  std::vector<Member> members;
  Position end;
};

struct Member {
  std::string key;
  Position key_end;
  Node value;
};

}  // namespace ostrel::json
