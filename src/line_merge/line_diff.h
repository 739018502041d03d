// A line diff (Myers' O(ND) algorithm in linear space), for merging text files.
// Its cost is bounded as git's is: the search stops refining past about the square
// root of the lines, and large texts are first split at the lines that occur once on
// each side. Our own: the well-kept C/C++ diff libraries are either a whole VCS
// (libgit2) or licensed for dynamic linking only (libxdiff), and we link statically.
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel::line_merge {

// The lines of `text`, each with its own line break ("\n", or "\r\n" as it stands);
// the last one has none when the text does not end with one.
[[nodiscard]] std::vector<std::string_view> split_lines(std::string_view text);

// Lines [base_begin, base_end) of the base are replaced by lines
// [other_begin, other_end) of the other text; an empty base range is an insertion
// before line base_begin.
struct Hunk {
  std::size_t base_begin = 0, base_end = 0;
  std::size_t other_begin = 0, other_end = 0;
  bool operator==(const Hunk&) const = default;
};

// The changes that turn `base` into `other`, in order, none touching another. Lines
// compare as bytes, line breaks included. Equal lines pair up as in git's diff: lines
// one text lacks take no part in the search, and a change that could sit at several
// places among equal lines sits at the last, unless it can line up with a change of
// the other text.
[[nodiscard]] std::vector<Hunk> diff_lines(const std::vector<std::string_view>& base,
                                           const std::vector<std::string_view>& other);

// Equal lines as equal numbers, for texts diffed against one another more than once
// (the three-way merge diffs its base twice): each text is hashed once.
class LineNumbering {
 public:
  explicit LineNumbering(std::size_t expected_lines = 0);
  [[nodiscard]] std::vector<int> number(const std::vector<std::string_view>& lines);
  [[nodiscard]] int number(std::string_view line);
  [[nodiscard]] std::size_t distinct() const { return ids_.size(); }

 private:
  std::unordered_map<std::string_view, int> ids_;
};

// diff_lines of texts numbered by one LineNumbering (`distinct`: its distinct()).
[[nodiscard]] std::vector<Hunk> diff_numbered(std::vector<int> base, std::vector<int> other,
                                              std::size_t distinct);

}  // namespace ostrel::line_merge
