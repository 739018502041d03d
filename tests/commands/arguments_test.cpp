#include "commands/arguments.h"

#include <gtest/gtest.h>

namespace ostrel::commands {
namespace {

using nlohmann::json;

// Every command decodes its arguments here: one message per fault, whatever the
// command. Rows: the arguments, the decoder's text or its value.
TEST(Arguments, OneMessagePerFault) {
  const std::string prefix = "invalid args `k` for command `c`: ";
  struct Row {
    json args;
    std::string string_error, u32_error, i32_error;
  };
  const Row rows[] = {
      {json::object(), "missing required key k", "missing required key k", ""},
      {json::array(), "missing required key k", "missing required key k", ""},
      {json{{"k", nullptr}}, "invalid type: null, expected a string",
       "invalid type: null, expected u32", ""},
      {json{{"k", 5}}, "invalid type: integer `5`, expected a string", "", ""},
      {json{{"k", -1}}, "invalid type: integer `-1`, expected a string",
       "invalid value: integer `-1`, expected u32", ""},
      {json{{"k", 4294967296}}, "invalid type: integer `4294967296`, expected a string",
       "invalid value: integer `4294967296`, expected u32",
       "invalid value: integer `4294967296`, expected i32"},
      {json{{"k", 1.5}}, "invalid type: floating point `1.5`, expected a string",
       "invalid type: floating point `1.5`, expected u32",
       "invalid type: floating point `1.5`, expected i32"},
      {json{{"k", "x"}}, "", "invalid type: string \"x\", expected u32",
       "invalid type: string \"x\", expected i32"},
  };
  for (const Row& row : rows) {
    auto text = string_argument(row.args, "c", "k");
    auto u32 = u32_argument(row.args, "c", "k");
    auto i32 = optional_i32_argument(row.args, "c", "k");
    EXPECT_EQ(text ? "" : text.error(), row.string_error.empty() ? "" : prefix + row.string_error)
        << row.args;
    EXPECT_EQ(u32 ? "" : u32.error(), row.u32_error.empty() ? "" : prefix + row.u32_error)
        << row.args;
    EXPECT_EQ(i32 ? "" : i32.error(), row.i32_error.empty() ? "" : prefix + row.i32_error)
        << row.args;
  }
  EXPECT_EQ(optional_i32_argument(json{{"k", nullptr}}, "c", "k").value(), std::nullopt);
  EXPECT_EQ(optional_i32_argument(json{{"k", -7}}, "c", "k").value(), -7);
  EXPECT_EQ(u32_argument(json{{"k", 4294967295}}, "c", "k").value(), 4294967295u);
}

}  // namespace
}  // namespace ostrel::commands
