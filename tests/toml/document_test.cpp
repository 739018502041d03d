// Parsing, rendering and looking up: errors by code with the parser's words and
// their positions, byte for byte round trips of layouts the suite does not cover,
// and value lookups.
#include "toml/document.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "toml/errors.h"

namespace ostrel::toml {
namespace {

// Positions count from 1, and columns count characters rather than bytes: in `k = "中" 2` the stray
// 2 is in column 9, though 中 takes three bytes. An unclosed string or array is reported where it
// opens, a misplaced character where it stands.
TEST(TomlDocument, ErrorsSayWhatAndWhere) {
  // Several rows sit right at a limit. 9223372036854775808 is one more than a signed 64-bit
  // integer can hold. With 200 opening brackets from column 5 on, the error at column 105 is at
  // the 101st, so 100 levels are let through. 2023 is not a leap year, so its February 29 is
  // refused.
  const struct {
    std::string input;
    Code code;
    std::string where;
    std::string what;
  } cases[] = {
      {"a = 1\nb = \n", Code::syntax_error, "line 2, column 5", "expected a value"},
      {"a = 1\na = 2\n", Code::duplicate_key, "line 2, column 1", "duplicate key a"},
      {"[t]\nx = 1\n[t]\n", Code::duplicate_table, "line 3, column 2",
       "table t is defined more than once"},
      {"a.b = 1\n[a]\n", Code::key_redefined, "line 2, column 2",
       "key a is already defined as a table built from dotted keys"},
      {"[a.b]\n[a]\nb.c = 1\n", Code::key_redefined, "line 3, column 1",
       "key b is already defined as a table with its own header, it cannot take dotted keys"},
      {"a = { b = 1 }\n[a.c]\n", Code::key_redefined, "line 2, column 2",
       "key a is already defined as an inline table, it cannot hold tables"},
      {"a = \"abc\n", Code::syntax_error, "line 1, column 5", "string is not closed on its line"},
      {"x = 1\ny = 中文\n", Code::syntax_error, "line 2, column 5",
       "expected a value, found U+4E2D"},
      {"名 = 1\n", Code::syntax_error, "line 1, column 1", "expected a key, found U+540D"},
      {"k = \"中\" 2\n", Code::syntax_error, "line 1, column 9",
       "expected a line break after a value, found '2'"},
      {"k = \"\xff\"\n", Code::syntax_error, "line 1, column 6", "invalid UTF-8 byte"},
      {"a = 1\rb = 2\n", Code::syntax_error, "line 1, column 6",
       "expected a line break after a value, found a carriage return without a line feed"},
      {"a = {b = 1,}\n", Code::syntax_error, "line 1, column 12",
       "a trailing comma is not allowed in an inline table"},
      {"a = {b = 1,\nc = 2}\n", Code::syntax_error, "line 1, column 12",
       "expected a key, found a line break"},
      {"a = \"\\q\"\n", Code::syntax_error, "line 1, column 6", "invalid escape sequence \\q"},
      {"a = 0x_1\n", Code::syntax_error, "line 1, column 7", "expected a digit in an integer"},
      {"a = 9223372036854775808\n", Code::syntax_error, "line 1, column 5",
       "integer does not fit in 64 bits"},
      {"a = 1e400\n", Code::syntax_error, "line 1, column 5", "float is out of range"},
      {"a = 2023-02-29\n", Code::syntax_error, "line 1, column 5", "date out of range"},
      {"a = [1, 2\n", Code::syntax_error, "line 1, column 5", "array is not closed"},
      {"a = " + std::string(200, '['), Code::syntax_error, "line 1, column 105",
       "arrays and inline tables are nested too deeply"},
      {"[[a]]\n[a]\n", Code::key_redefined, "line 2, column 2",
       "key a is already defined as an array of tables"},
      {"a = []\n[[a]]\n", Code::key_redefined, "line 2, column 3",
       "key a is already defined as a value, not as an array of tables"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto doc = Document::parse(c.input);
    // Stops the test if a row is accepted, since error() may be called only on a failed result.
    ASSERT_FALSE(doc);
    // Compares code, position and wording together, so rewording a parser message means changing
    // its row here.
    EXPECT_EQ(doc.error(), (Error{c.code, c.where, c.what}));
  }
}

TEST(TomlDocument, RendersEveryByteBack) {
  // These layouts hold what a decoded value would lose: a BOM, blank lines, CRLF, tabs, spaces
  // inside headers, comments inside arrays and a last line without a line break.
  const std::vector<std::string> inputs = {
      "",
      "\xEF\xBB\xBF",
      "\n\n   \n",
      "# only a comment",
      "a = 1",
      "a=1\r\nb  =\t'x'   # c\r\n\r\n[ t . \"q\" ]  # h\r\n  k = [ 1,\r\n  2, # two\r\n ]\r\n",
      "\xEF\xBB\xBF[[ x ]]\n[[x]]\ny = { a.b = 1 , c = [ ] }\n\t# tail\n  ",
      "s = \"\"\"\\\n   joined\"\"\"\nl = '''\r\nraw\\'''\n",
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    auto doc = Document::parse(input);
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(doc->render(), input);
  }
}

TEST(TomlDocument, LooksUpValuesAndTellsTablesApart) {
  auto doc = Document::parse(
      "model_provider = 7\n"
      "inline = { a = { b = \"deep\" } }\n"
      "site.name = \"x\"\n"
      "[implied.sub]\n"
      "[[servers]]\nip = 1\n"
      "[[servers]]\nip = 2\n");
  ASSERT_TRUE(doc) << doc.error();
  // Tables written with a header, built from dotted keys or merely implied by a deeper header are
  // standard tables alike; `implied` has no header of its own. Inline tables stay distinct because
  // edits treat them differently.
  EXPECT_EQ(doc->kind({}), ItemKind::standard_table);
  EXPECT_EQ(doc->kind({"model_provider"}), ItemKind::value);
  EXPECT_EQ(doc->kind({"inline"}), ItemKind::inline_table);
  EXPECT_EQ(doc->kind({"inline", "a"}), ItemKind::inline_table);
  EXPECT_EQ(doc->kind({"site"}), ItemKind::standard_table);
  EXPECT_EQ(doc->kind({"implied"}), ItemKind::standard_table);
  EXPECT_EQ(doc->kind({"servers"}), ItemKind::array_of_tables);
  EXPECT_EQ(doc->kind({"missing"}), ItemKind::missing);
  // A path that goes on through a plain value is reported as missing, not as an error.
  EXPECT_EQ(doc->kind({"model_provider", "x"}), ItemKind::missing);

  EXPECT_EQ(doc->get({"model_provider"}), Value::of_integer(7));
  EXPECT_EQ(doc->get({"inline", "a", "b"}), Value::of_string("deep"));
  // The dotted key site.name reads back as a table `site` with one member.
  EXPECT_EQ(doc->get({"site"}), Value::of_table({{"name", Value::of_string("x")}}));
  auto servers = doc->get({"servers"});
  ASSERT_TRUE(servers);
  ASSERT_EQ(servers->type(), Type::array);
  ASSERT_EQ(servers->get_if<Array>()->size(), 2u);
  // Each [[servers]] header adds an element in document order, so index 1 is the one with ip = 2.
  EXPECT_EQ(*servers->get_if<Array>()->at(1).find("ip"), Value::of_integer(2));
  // Keys come in the order of first appearance, and both [[servers]] headers give a single key.
  EXPECT_EQ(doc->keys({}),
            (std::vector<std::string>{"model_provider", "inline", "site", "implied", "servers"}));
}

// Each pair as written differently or alike; the answer is the decoded roots' too, either way
// round.
TEST(TomlDocument, ComparesDataWhateverTheWriting) {
  struct Case {
    std::string left, right;
    bool same;
  };
  // Key order, number base, quoting style and the choice between header, inline and dotted form
  // make no difference. Values, missing keys and the length of arrays do.
  const std::vector<Case> cases = {
      {"a = 1\n[t]\nk = [1, 2]\n", "a = 1\n[t]\nk = [1, 2]\n", true},
      {"a = 1\nb = [1,2]\n", "a = 0x1\nb = [ 1, 2 ]\n", true},
      {"a = 1\n", "a = 2\n", false},
      {"[x]\nk = 1\n[y]\nk = 2\n", "[y]\nk = 2\n[x]\nk = 1\n", true},
      {"t = { a = 1, b = [1, 2] }\n", "[t]\nb = [1, 2]\na = 1\n", true},
      {"t = { a = 1 }\n", "[t]\na = 2\n", false},
      {"t.a = 1\n", "[t]\na = 1\n", true},
      {"[a.b]\n", "a = { b = {} }\n", true},
      {"[t]\na = 1\n", "[t]\na = 1\nb = 2\n", false},
      {"[[s]]\nip = 1\n[[s]]\nip = 2\n", "[[s]]\nip = 1\n[[s]]\nip = 3\n", false},
      {"[[s]]\nip = 1\n[[s]]\nip = 2\n", "[[s]]\nip = 1\n", false},
      {"[[s]]\nip = 1\n", "s = [{ ip = 1 }]\n", true},
      {"s = \"x\"\n", "s = 'x'\n", true},
  };
  for (const Case& c : cases) {
    auto left = Document::parse(c.left);
    auto right = Document::parse(c.right);
    ASSERT_TRUE(left && right) << c.left << c.right;
    EXPECT_EQ(left->same_data_except(*right, {}), c.same) << c.left << "--\n" << c.right;
    // Asking both ways round matters where one side merely has more: `[t] a = 1` against `[t] a =
    // 1, b = 2` would look alike to a check that only walks the left keys.
    EXPECT_EQ(right->same_data_except(*left, {}), c.same) << c.left << "--\n" << c.right;
    EXPECT_EQ(same_data(*left->get({}), *right->get({})), c.same) << c.left << "--\n" << c.right;
  }

  // Root keys left out count on neither side, whatever they hold or whether they are there.
  auto left = Document::parse("model = \"a\"\n[features]\nx = 1\n[t]\nk = 1\n");
  auto right = Document::parse("[t]\nk = 1\n[features]\ny = 2\n");
  ASSERT_TRUE(left && right);
  const std::vector<std::string> skipped = {"model", "features"};
  EXPECT_TRUE(left->same_data_except(*right, skipped));
  EXPECT_FALSE(left->same_data_except(*right, std::vector<std::string>{"model"}));
}

TEST(TomlDocument, ParsesSingleValues) {
  auto path = parse_value(" \"C:\\\\Users\\\\a \\\"b\\\"\"\t");
  ASSERT_TRUE(path) << path.error();
  // `text` is the literal as written, with quotes and escapes but without the space and tab around
  // it; `value` holds the decoded string. Each doubled backslash of the TOML text is one in the
  // value.
  EXPECT_EQ(path->text, "\"C:\\\\Users\\\\a \\\"b\\\"\"");
  EXPECT_EQ(path->value, Value::of_string("C:\\Users\\a \"b\""));

  auto table = parse_value("{ a = [1, 2.5], b.c = 1979-05-27T07:32:00z }");
  ASSERT_TRUE(table) << table.error();
  EXPECT_EQ(table->value.find("a")->get_if<Array>()->at(1), Value::of_float(2.5));
  // The lower case z in the input must compare equal to Z, and the dotted key b.c must be found as
  // a table inside the inline table.
  EXPECT_EQ(*table->value.find("b")->find("c"), Value(OffsetDateTime{"1979-05-27T07:32:00Z"}));

  // `"a"` fills columns 1 to 3 and the space column 4, so the stray b is in column 5.
  EXPECT_EQ(parse_value("\"a\" b").error(), (Error{Code::syntax_error, "line 1, column 5",
                                                   "expected nothing after the value, found 'b'"}));
  EXPECT_EQ(parse_value("\"a\x01\"").error(),
            (Error{Code::syntax_error, "line 1, column 3",
                   "control character U+0001 is not allowed in a string"}));
  // Exactly one value is required: empty input has none, and a second line is not skipped like
  // trailing spaces.
  EXPECT_FALSE(parse_value(""));
  EXPECT_FALSE(parse_value("1\n2"));
}

}  // namespace
}  // namespace ostrel::toml
