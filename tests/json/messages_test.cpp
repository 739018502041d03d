#include "json/messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace ostrel::json {
namespace {

// Every code's text, byte for byte, with its position and without one (a value that did
// not come from text, such as a command's argument): the one place the wording is held.
TEST(JsonMessages, EachCodeHasItsText) {
  const std::string where = "line 2 column 8";
  const struct {
    Code code;
    std::string detail;
    std::string wire;
    std::string text;
  } rows[] = {
      {Code::syntax_error, "syntax error while parsing value - invalid literal; last read: 'tru '",
       "json.syntax_error",
       "syntax error while parsing value - invalid literal; last read: 'tru '"},
      {Code::too_deep, "", "json.too_deep", "recursion limit exceeded"},
      {Code::invalid_type, "string \"x\", expected u32", "json.invalid_type",
       "invalid type: string \"x\", expected u32"},
      {Code::invalid_value, "integer `-1`, expected u32", "json.invalid_value",
       "invalid value: integer `-1`, expected u32"},
      {Code::missing_field, "slug", "json.missing_field", "missing field `slug`"},
      {Code::duplicate_field, "slug", "json.duplicate_field", "duplicate field `slug`"},
  };
  std::set<std::string> wires;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.wire);
    EXPECT_EQ(message(Error{row.code, where, row.detail}), row.text + " at " + where);
    EXPECT_EQ(message(Error{row.code, {}, row.detail}), row.text);
    EXPECT_EQ(wire_name(row.code), row.wire);
    wires.insert(row.wire);
  }
  EXPECT_EQ(wires.size(), std::size(rows));
}

}  // namespace
}  // namespace ostrel::json
