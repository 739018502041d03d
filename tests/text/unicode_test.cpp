/*
 * Pins the UTF-8 and white space helpers down with literal inputs and expected results, many
 * spelled as byte escapes so that broken sequences can be written; the tests share no state and
 * can run in any order.
 */
#include "text/unicode.h"

#include <gtest/gtest.h>

namespace ostrel::text {
namespace {

TEST(Utf8, LossyDecodingReplacesEachMaximalInvalidSubpart) {
  struct Case {
    std::string in;
    std::string out;
  };
  // A literal U+FFFD in the input is valid text and comes back unchanged, so it does not count as
  // a sign of damage.
  const std::vector<Case> cases{
      {"plain", "plain"},
      {"中文 \uFFFD", "中文 \uFFFD"},
      {"a\xFF"
       "b",
       "a\uFFFD"
       "b"},
      {"\xE4\xB8", "\uFFFD"},  // truncated sequence: one replacement
      {"\xE4\xB8x", "\uFFFDx"},
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xC0\xAF", "\uFFFD\uFFFD"},                      // overlong
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.in), c.out);
    // Input is valid exactly when lossy decoding leaves it alone, so one table serves both
    // functions.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
  }
}

TEST(TrimWhiteSpace, StripsUnicodeWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(trim_white_space(" \t\n/a b\r\n"), "/a b");
  EXPECT_EQ(trim_white_space("\u3000\u00A0路径\u2003"), "路径");
  EXPECT_EQ(trim_white_space(" \n "), "");
  EXPECT_EQ(trim_white_space("x\u200B"), "x\u200B");      // zero-width space is not white space
  EXPECT_EQ(trim_white_space("\xA0x\xA0"), "\xA0x\xA0");  // a stray byte is not U+00A0
  EXPECT_TRUE(is_blank("\u3000 \u00A0\u2028"));
  EXPECT_TRUE(is_blank(""));
  EXPECT_FALSE(is_blank(" \u3000k"));
}

TEST(AsciiLower, LowersAsciiCapitalsOnly) {
  EXPECT_EQ(ascii_lower("ChatGPT.APP Ä"), "chatgpt.app Ä");
}

TEST(FirstInvalidUtf8, GivesTheOffsetOfTheFirstBadBytePastLongAsciiRuns) {
  EXPECT_EQ(first_invalid_utf8("plain ascii text, longer than a word"), std::string_view::npos);
  // Sixteen ASCII bytes precede the broken pair, and the offset is that of the lead byte 0xC3, not
  // of the 0x28 that fails to continue it.
  EXPECT_EQ(first_invalid_utf8("0123456789abcdef\xC3\x28"), 16u);
  EXPECT_EQ(first_invalid_utf8("\xE4\xBD\xA0ok\xED\xA0\x80"), 5u);  // a surrogate
  std::string out;
  append_utf8(out, U'\u4F60');
  append_utf8(out, U'\U0001F600');
  EXPECT_EQ(out, "\xE4\xBD\xA0\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace ostrel::text
