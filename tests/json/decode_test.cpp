/*
 * Parses small texts into Nodes and hands them to the typed decoders, checking both the values and
 * the exact errors. The position in an error comes from the Node, which the reader marked with the
 * place where the value ends.
 */
#include "json/decode.h"

#include <gtest/gtest.h>

#include "json/errors.h"
#include "json/reader.h"

namespace ostrel::json {
namespace {

// EXPECT is used because ASSERT cannot leave a function that returns a value; after a failed parse
// the test goes on with a default Node.
Node value_of(const std::string& text) {
  auto node = parse(text);
  EXPECT_TRUE(node) << node.error();
  return node ? *node : Node{};
}

TEST(JsonDecode, IntegersOutsideTheirRangeAndFractionsAreRefused) {
  EXPECT_EQ(as_u32(value_of("4294967295")).value(), 4294967295u);
  // One past the largest u32 is still an integer, so the code is invalid_value; a fraction such as
  // 1.5 is invalid_type. Column 10 is the last of the ten digits.
  EXPECT_EQ(as_u32(value_of("4294967296")).error(),
            (Error{Code::invalid_value, "line 1 column 10", "integer `4294967296`, expected u32"}));
  EXPECT_EQ(as_u32(value_of("-1")).error(),
            (Error{Code::invalid_value, "line 1 column 2", "integer `-1`, expected u32"}));
  EXPECT_EQ(as_optional_i32(value_of("-2147483648")).value(), -2147483648);
  EXPECT_EQ(as_optional_i32(value_of("2147483648")).error(),
            (Error{Code::invalid_value, "line 1 column 10", "integer `2147483648`, expected i32"}));
  EXPECT_EQ(as_optional_i32(value_of("1.5")).error(),
            (Error{Code::invalid_type, "line 1 column 3", "floating point `1.5`, expected i32"}));
  EXPECT_EQ(as_optional_i32(value_of("null")).value(), std::nullopt);
}

TEST(JsonDecode, WrongTypesNameWhatWasFound) {
  EXPECT_EQ(as_string(value_of("7")).error(),
            (Error{Code::invalid_type, "line 1 column 1", "integer `7`, expected a string"}));
  EXPECT_EQ(as_string(value_of("null")).error(),
            (Error{Code::invalid_type, "line 1 column 4", "null, expected a string"}));
  EXPECT_EQ(as_bool(value_of("\"yes\"")).error(),
            (Error{Code::invalid_type, "line 1 column 5", "string \"yes\", expected a boolean"}));
  EXPECT_EQ(as_optional_string(value_of("[]")).error(),
            (Error{Code::invalid_type, "line 1 column 2", "sequence, expected a string"}));
}

TEST(JsonDecode, ObjectFieldsSkipUnknownKeysAndRefuseKnownDuplicates) {
  Node object = value_of("{\"x\": 1, \"x\": 2, \"a\": 3,\n \"a\": 4}");
  // Only the names asked for are looked at: the doubled x passes, and a is not found although the
  // object has it.
  auto only_x = ObjectFields::read(object, {"b"});
  ASSERT_TRUE(only_x);
  EXPECT_EQ(only_x->find("a"), nullptr);
  EXPECT_EQ(only_x->missing("b"), (Error{Code::missing_field, "line 2 column 8", "b"}));

  auto with_a = ObjectFields::read(object, {"a"});
  ASSERT_FALSE(with_a);
  // The position is the closing quote of the second "a" key, not its value.
  EXPECT_EQ(with_a.error(), (Error{Code::duplicate_field, "line 2 column 4", "a"}));

  EXPECT_EQ(ObjectFields::read(value_of("[]"), {"a"}).error(),
            (Error{Code::invalid_type, "line 1 column 2", "sequence, expected an object"}));
}

}  // namespace
}  // namespace ostrel::json
