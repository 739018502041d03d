#include "line_merge/three_way_merge.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "line_merge/line_diff.h"
#include "support/git_merge_file.h"

namespace ostrel::line_merge {
namespace {

struct Case {
  const char* name;
  std::string base, ours, theirs;
  std::optional<std::string> merged;  // nothing: a conflict
};

// Each case is also held against git where git merges without conflict.
const std::vector<Case> cases{
    {"nothing changed", "a\nb\n", "a\nb\n", "a\nb\n", "a\nb\n"},
    {"ours only", "a\nb\nc\n", "a\nc\n", "a\nb\nc\n", "a\nc\n"},
    {"theirs only", "a\nb\nc\n", "a\nb\nc\n", "a\nB\nc\n", "a\nB\nc\n"},
    {"apart", "a\nb\nc\nd\ne\n", "a\nB\nc\nd\ne\n", "a\nb\nc\nD\ne\n", "a\nB\nc\nD\ne\n"},
    {"the same change on both sides", "a\nb\nc\n", "a\nX\nc\n", "a\nX\nc\n", "a\nX\nc\n"},
    {"both change one line differently", "a\nb\nc\n", "a\nX\nc\n", "a\nY\nc\n", std::nullopt},
    {"insertions at one place differ", "a\nb\n", "a\nX\nb\n", "a\nY\nb\n", std::nullopt},
    {"our lines at the end removed, theirs appended", "u\nours1\nours2\n", "u\n",
     "u\nours1\nours2\nt\n", "u\nt\n"},
    {"theirs inserted before our lines, which go", "ours\nu\n", "u\n", "t\nours\nu\n", "t\nu\n"},
    {"line endings are part of a line", "a\r\nb\r\n", "a\r\nb\n", "a\r\nb\r\nc\r\n",
     "a\r\nb\nc\r\n"},
    {"no final line break", "a\nb", "a\nb\nc", "x\na\nb", "x\na\nb\nc"},
    {"everything removed on one side", "a\nb\n", "", "a\nb\n", ""},
    {"from nothing", "", "x\n", "y\n", std::nullopt},
    {"equal lines: a removed copy touches an edit (a conflict for git)", "k\nk\nk\nz\n",
     "k\nk\nz\n", "k\nk\nk\nZ\n", "k\nk\nZ\n"},
    // Lines the other side lacks take no part in pairing the blank ones: the blank line
    // our part removes is the one between our tables, not the one after our setting.
    {"a removed blank line among many pairs as git pairs it",
     "[f]\nours = 1\n\n\n\n\n[o]\n\n[o.p]\nk = 1\n", "[f]\n\n\n\n\n",
     "[f]\nours = 1\n\n\nt = 1\n\n[o]\n\n[o.p]\nk = 1\n", "[f]\n\n\nt = 1\n\n"},
};

TEST(ThreeWayMerge, TableOfCasesAndGitAgrees) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(merge_three_way(c.base, c.ours, c.theirs), c.merged);
    auto git = ostrel::testing::git_merge_file(c.base, c.ours, c.theirs);
    ASSERT_TRUE(git) << "git merge-file could not be run";
    if (git->clean) {
      EXPECT_EQ(merge_three_way(c.base, c.ours, c.theirs), git->text);
    }
  }
}

TEST(LineDiff, ChangesAmongEqualLinesSitAtTheLastPlace) {
  // One of three equal lines removed: the diff names the last.
  const auto hunks = diff_lines(split_lines("k\nk\nk\n"), split_lines("k\nk\n"));
  ASSERT_EQ(hunks.size(), 1u);
  EXPECT_EQ(hunks[0], (Hunk{2, 3, 2, 2}));
  EXPECT_EQ(split_lines("a\r\nb"), (std::vector<std::string_view>{"a\r\n", "b"}));
}

// Past the cost bound and the anchoring threshold the diff is no longer minimal, but
// its hunks must still turn one text into the other, in order and none touching.
TEST(LineDiff, LargeTextsStillDiffCorrectly) {
  auto numbered = [](std::size_t count, bool sorted, std::size_t changed) {
    std::vector<std::string> tables;
    for (std::size_t i = 0; i < count; ++i)
      tables.push_back("[p." + std::to_string(i) + "]\nt = \"" + (i == changed ? "x" : "y") +
                       "\"\n\n");
    if (sorted)
      std::ranges::sort(tables);
    std::string text;
    for (const std::string& table : tables)
      text += table;
    return text;
  };
  const struct {
    const char* name;
    std::string base, other;
  } large[]{
      {"a whole-file rewrite with the tables sorted", numbered(6000, false, 6000),
       numbered(6000, true, 6000)},
      {"one line changed among identical ones", std::string(40000, '\n'),
       std::string(20000, '\n') + "x\n" + std::string(19999, '\n')},
      {"every third line changed", numbered(3000, false, 6000),
       [] {
         std::string text;
         for (std::size_t i = 0; i < 3000; ++i)
           text += "[p." + std::to_string(i) + "]\nt = \"z" + std::to_string(i) + "\"\n\n";
         return text;
       }()},
  };
  for (const auto& c : large) {
    SCOPED_TRACE(c.name);
    const auto base = split_lines(c.base);
    const auto other = split_lines(c.other);
    std::string rebuilt;
    std::size_t at = 0, previous_end = 0;
    bool first = true;
    for (const Hunk& hunk : diff_lines(base, other)) {
      ASSERT_TRUE(first || hunk.base_begin > previous_end || hunk.other_begin > at);
      first = false;
      for (; previous_end < hunk.base_begin; ++previous_end)
        rebuilt += base[previous_end];
      for (std::size_t i = hunk.other_begin; i < hunk.other_end; ++i)
        rebuilt += other[i];
      previous_end = hunk.base_end;
      at = hunk.other_end;
    }
    for (; previous_end < base.size(); ++previous_end)
      rebuilt += base[previous_end];
    EXPECT_EQ(rebuilt, c.other);
  }
}

}  // namespace
}  // namespace ostrel::line_merge
