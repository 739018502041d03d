/*
 * Runs a table of errors through message and wire_name, compares both results with exact strings,
 * and then checks that no two wire names are the same. The table is written by hand, so a new code
 * is tested here once someone gives it a row.
 */
#include "toml/messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace ostrel::toml {
namespace {

// Every code's text, byte for byte: the one place the wording is held. A fault of the
// text reads the parser's words, then where.
TEST(TomlMessages, EachCodeHasItsText) {
  const struct {
    Error error;
    std::string wire;
    std::string text;
  } rows[] = {
      {{Code::too_large, {}, {}}, "toml.too_large", "the document is larger than 2 GiB"},
      {{Code::syntax_error, "line 2, column 5", "expected a value"},
       "toml.syntax_error",
       "expected a value at line 2, column 5"},
      {{Code::duplicate_key, "line 2, column 1", "duplicate key a"},
       "toml.duplicate_key",
       "duplicate key a at line 2, column 1"},
      {{Code::duplicate_table, "line 3, column 2", "table t is defined more than once"},
       "toml.duplicate_table",
       "table t is defined more than once at line 3, column 2"},
      {{Code::key_redefined, "line 2, column 2", "key a is already defined as an array of tables"},
       "toml.key_redefined",
       "key a is already defined as an array of tables at line 2, column 2"},
      {{Code::no_table, "missing.\"a b\"", {}},
       "toml.no_table",
       "no standard table at missing.\"a b\""},
      {{Code::no_key, "t.missing", {}}, "toml.no_key", "no key `t.missing`"},
      {{Code::not_an_inline_table, "v", {}},
       "toml.not_an_inline_table",
       "key `v` holds no inline table"},
  };
  // A set drops repeats: if two of the eight rows shared a wire name it would end with seven
  // entries, and the size check after the loop would fail.
  std::set<std::string> wires;
  for (const auto& row : rows) {
    // Names the row in a failure, since the expectations inside the loop share their lines.
    SCOPED_TRACE(row.wire);
    EXPECT_EQ(message(row.error), row.text);
    EXPECT_EQ(wire_name(row.error.code), row.wire);
    wires.insert(row.wire);
  }
  EXPECT_EQ(wires.size(), std::size(rows));
}

}  // namespace
}  // namespace ostrel::toml
