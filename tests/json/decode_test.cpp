#include "json/decode.h"

#include <gtest/gtest.h>

#include "json/reader.h"

namespace ostrel::json {
namespace {

Node value_of(const std::string& text) {
  auto node = parse(text);
  EXPECT_TRUE(node) << node.error();
  return node ? *node : Node{};
}

TEST(JsonDecode, IntegersOutsideTheirRangeAndFractionsAreRefused) {
  EXPECT_EQ(as_u32(value_of("4294967295")).value(), 4294967295u);
  EXPECT_EQ(as_u32(value_of("4294967296")).error(),
            "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
  EXPECT_EQ(as_u32(value_of("-1")).error(),
            "invalid value: integer `-1`, expected u32 at line 1 column 2");
  EXPECT_EQ(as_optional_i32(value_of("-2147483648")).value(), -2147483648);
  EXPECT_EQ(as_optional_i32(value_of("2147483648")).error(),
            "invalid value: integer `2147483648`, expected i32 at line 1 column 10");
  EXPECT_EQ(as_optional_i32(value_of("1.5")).error(),
            "invalid type: floating point `1.5`, expected i32 at line 1 column 3");
  EXPECT_EQ(as_optional_i32(value_of("null")).value(), std::nullopt);
}

TEST(JsonDecode, WrongTypesNameWhatWasFound) {
  EXPECT_EQ(as_string(value_of("7")).error(),
            "invalid type: integer `7`, expected a string at line 1 column 1");
  EXPECT_EQ(as_string(value_of("null")).error(),
            "invalid type: null, expected a string at line 1 column 4");
  EXPECT_EQ(as_bool(value_of("\"yes\"")).error(),
            "invalid type: string \"yes\", expected a boolean at line 1 column 5");
  EXPECT_EQ(as_optional_string(value_of("[]")).error(),
            "invalid type: sequence, expected a string at line 1 column 2");
}

TEST(JsonDecode, ObjectFieldsSkipUnknownKeysAndRefuseKnownDuplicates) {
  Node object = value_of("{\"x\": 1, \"x\": 2, \"a\": 3,\n \"a\": 4}");
  auto only_x = ObjectFields::read(object, {"b"});
  ASSERT_TRUE(only_x);
  EXPECT_EQ(only_x->find("a"), nullptr);
  EXPECT_EQ(only_x->missing("b"), "missing field `b` at line 2 column 8");

  auto with_a = ObjectFields::read(object, {"a"});
  ASSERT_FALSE(with_a);
  EXPECT_EQ(with_a.error(), "duplicate field `a` at line 2 column 4");

  EXPECT_EQ(ObjectFields::read(value_of("[]"), {"a"}).error(),
            "invalid type: sequence, expected an object at line 1 column 2");
}

}  // namespace
}  // namespace ostrel::json
