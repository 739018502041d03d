/*
 * Checks the two results the reader gives for a text: parse() yields Nodes that keep positions and
 * duplicate keys, while parse_value() yields an ordered JSON value without them. Both report the
 * same errors and share the limit max_depth. from_json() goes the other way, from a JSON value to
 * Nodes that have no position.
 */
#include "json/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "json/errors.h"

namespace ostrel::json {
namespace {

TEST(JsonReader, RecordsWhereEachValueEnds) {
  auto root = parse("{\n  \"a\": 12,\n  \"b\": [true, \"x\"],\n  \"c\": 1.5 }");
  ASSERT_TRUE(root) << root.error();
  ASSERT_EQ(root->members.size(), 3u);
  const Node& a = root->members[0].value;
  EXPECT_EQ(a.kind, Node::Kind::unsigned_integer);
  EXPECT_EQ(a.end.line, 2u);
  EXPECT_EQ(a.end.column, 9u);  // the last digit, not the comma the lexer peeked at
  // Columns count from 1 and an end is the last character itself: after two spaces, "a" covers
  // columns 3 to 5.
  EXPECT_EQ(root->members[0].key_end.column, 5u);
  const Node& b = root->members[1].value;
  ASSERT_EQ(b.items.size(), 2u);
  EXPECT_EQ(b.items[1].text, "x");
  EXPECT_EQ(b.end.line, 3u);
  EXPECT_EQ(b.end.column, 18u);
  // A floating value keeps its source text, so an error can quote it as it was written.
  EXPECT_EQ(root->members[2].value.text, "1.5");
  EXPECT_EQ(root->end.line, 4u);
  EXPECT_EQ(root->end.column, 12u);
}

// Refusing a duplicate here would be too early: ObjectFields ignores one under a key nobody asked
// for, and parse_value() takes the last.
TEST(JsonReader, KeepsDuplicateKeysForTheDecoders) {
  auto root = parse(R"({"k": 1, "k": 2})");
  ASSERT_TRUE(root);
  ASSERT_EQ(root->members.size(), 2u);
  EXPECT_EQ(root->members[1].value.unsigned_integer, 2u);
}

TEST(JsonReader, ErrorsNameTheProblemAndThePosition) {
  struct Case {
    std::string text;
    std::string where;
    std::string problem;
  };
  // The position is the last character read when the error showed. In the third text tru fills
  // columns 8 to 10, and the space at column 11 breaks the literal; empty input has read nothing,
  // hence column 0.
  const Case cases[] = {
      {"", "line 1 column 0",
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
       "literal"},
      {"{} x", "line 1 column 4",
       "syntax error while parsing value - invalid literal; last read: '{} x'; expected "
       "end of input"},
      {"{\n  \"a\": tru }", "line 2 column 11",
       "syntax error while parsing value - invalid literal; last read: '\"a\": tru '"},
  };
  for (const Case& c : cases) {
    auto root = parse(c.text);
    ASSERT_FALSE(root) << c.text;
    EXPECT_EQ(root.error(), (Error{Code::syntax_error, c.where, c.problem})) << c.text;
  }
}

TEST(JsonReader, OnlyWhiteSpaceMayFollowTheValue) {
  EXPECT_TRUE(parse("{}\n \t"));
  EXPECT_FALSE(parse("{}{}"));
}

TEST(JsonReader, RefusesNestingBeyondTheLimit) {
  // With a max_depth of 128 the bracket at column 129 is the first one refused, and exactly 128
  // levels still parse.
  std::string deep(max_depth + 1, '[');
  deep += std::string(max_depth + 1, ']');
  auto root = parse(deep);
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error(), (Error{Code::too_deep, "line 1 column 129", ""}));
  std::string fine(max_depth, '[');
  fine += std::string(max_depth, ']');
  EXPECT_TRUE(parse(fine));
}

TEST(JsonReader, DeepTextIsAnErrorNotACrash) {
  // Far deeper than any stack would survive in a recursive reader or destructor.
  const std::size_t depth = 300'000;
  // Arrays and objects are both tried, since each opens a level in its own way. The level past the
  // limit sits at a different column in each, so only the start of the position is compared.
  for (const auto& [open, close] : {std::pair{'[', ']'}, std::pair{'{', '}'}}) {
    std::string deep;
    for (std::size_t i = 0; i < depth; ++i)
      deep += open == '[' ? "[" : "{\"k\":";
    deep += "0";
    deep += std::string(depth, close);
    auto value = parse_value(deep);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().code, Code::too_deep) << value.error();
    EXPECT_TRUE(value.error().subject.starts_with("line 1 column ")) << value.error();
  }
}

TEST(JsonReader, ValuesKeepKeyOrderNumberKindsAndTheLastOfADuplicateKey) {
  auto value =
      parse_value(R"({"z": 1, "a": [-1, 18446744073709551615, 0.5, null, true, "é"], "z": 2})");
  ASSERT_TRUE(value) << value.error();
  // The second z replaces the value but keeps the first one's place, ahead of a.
  // 18446744073709551615 is the largest 64-bit unsigned number and would be lost in a signed or
  // floating one.
  EXPECT_EQ(value->dump(), R"({"z":2,"a":[-1,18446744073709551615,0.5,null,true,"é"]})");
  EXPECT_TRUE((*value)["a"][0].is_number_integer());
  EXPECT_TRUE((*value)["a"][1].is_number_unsigned());
  EXPECT_TRUE((*value)["a"][2].is_number_float());

  // Errors are the reader's, positions included.
  const std::string bad = "{\"a\": tru}";
  ASSERT_FALSE(parse_value(bad));
  EXPECT_EQ(parse_value(bad).error(), parse(bad).error());
  std::string deepest(max_depth, '[');
  deepest += std::string(max_depth, ']');
  ASSERT_TRUE(parse_value(deepest));
  EXPECT_EQ(parse_value(deepest)->dump(), deepest);
}

TEST(JsonReader, ConvertsParsedValuesWithoutPositions) {
  Node node = from_json(nlohmann::json::parse(R"({"a": [-1, 2, 0.5, null, "s"]})"));
  ASSERT_EQ(node.kind, Node::Kind::object);
  const Node& a = node.members[0].value;
  EXPECT_EQ(a.items[0].integer, -1);
  EXPECT_EQ(a.items[1].unsigned_integer, 2u);
  EXPECT_EQ(a.items[2].kind, Node::Kind::floating);
  EXPECT_EQ(a.items[3].kind, Node::Kind::null);
  EXPECT_EQ(a.items[4].text, "s");
  EXPECT_EQ(a.end.line, 0u);
}

}  // namespace
}  // namespace ostrel::json
