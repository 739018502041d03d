#include "line_merge/three_way_merge.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <tuple>
#include <vector>

#include "line_merge/line_diff.h"

namespace ostrel::line_merge {
namespace {

// A text's lines as the offsets they start at, four bytes a line where a view takes
// sixteen: a large file of short lines is held three times over in a merge.
class Lines {
 public:
  // Each line numbered by `numbering` into `ids`.
  Lines(std::string_view text, LineNumbering& numbering, std::vector<int>& ids) : text_(text) {
    const auto count = static_cast<std::size_t>(std::ranges::count(text, '\n')) + 1;
    starts_.reserve(count + 1);
    ids.reserve(count);
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      end = end == std::string_view::npos ? text.size() : end + 1;
      starts_.push_back(static_cast<std::uint32_t>(start));
      ids.push_back(numbering.number(text.substr(start, end - start)));
      start = end;
    }
    starts_.push_back(static_cast<std::uint32_t>(text.size()));
  }

  std::size_t size() const { return starts_.size() - 1; }
  // Lines [from, to), which stand together in the text.
  std::string_view text(std::size_t from, std::size_t to) const {
    return text_.substr(starts_[from], starts_[to] - starts_[from]);
  }

 private:
  std::string_view text_;
  std::vector<std::uint32_t> starts_;
};

struct Change {
  Hunk hunk;
  const Lines* lines;  // the side's lines the hunk takes its text from
  int side;
};

// The text of base lines [from, to) with the given changes of one side applied.
std::string side_text(const Lines& base, std::size_t from, std::size_t to,
                      const std::vector<Change>& changes, int side) {
  std::string text;
  std::size_t position = from;
  for (const Change& change : changes) {
    if (change.side != side)
      continue;
    text.append(base.text(position, std::max(position, change.hunk.base_begin)));
    text.append(change.lines->text(change.hunk.other_begin, change.hunk.other_end));
    position = change.hunk.base_end;
  }
  text.append(base.text(position, std::max(position, to)));
  return text;
}

}  // namespace

std::optional<std::string> merge_three_way(std::string_view base_text, std::string_view ours_text,
                                           std::string_view theirs_text) {
  constexpr std::size_t limit = std::numeric_limits<std::uint32_t>::max();
  if (base_text.size() > limit || ours_text.size() > limit || theirs_text.size() > limit)
    return std::nullopt;
  // Not sized ahead: the three texts mostly share their lines, and a large file of
  // repeated lines has few distinct ones.
  LineNumbering numbering;
  std::vector<int> base_ids, ours_ids, theirs_ids;
  const Lines base(base_text, numbering, base_ids);
  const Lines ours(ours_text, numbering, ours_ids);
  const Lines theirs(theirs_text, numbering, theirs_ids);
  std::vector<Change> changes;
  for (const Hunk& hunk : diff_numbered(base_ids, std::move(ours_ids), numbering.distinct()))
    changes.push_back({hunk, &ours, 0});
  for (const Hunk& hunk :
       diff_numbered(std::move(base_ids), std::move(theirs_ids), numbering.distinct()))
    changes.push_back({hunk, &theirs, 1});
  // An insertion before a change at the same line comes first.
  std::ranges::sort(changes, [](const Change& a, const Change& b) {
    return std::tie(a.hunk.base_begin, a.hunk.base_end, a.side) <
           std::tie(b.hunk.base_begin, b.hunk.base_end, b.side);
  });

  std::string merged;
  merged.reserve(std::max(ours_text.size(), theirs_text.size()));
  std::size_t position = 0;
  for (std::size_t i = 0; i < changes.size();) {
    // A chunk: changes that share base lines, or insertions at the same place.
    const std::size_t low = changes[i].hunk.base_begin;
    std::size_t high = changes[i].hunk.base_end;
    std::size_t next = i + 1;
    while (next < changes.size()) {
      const Hunk& hunk = changes[next].hunk;
      const bool inside = hunk.base_begin < high;
      const bool same_insertion =
          low == high && hunk.base_begin == low && hunk.base_end == hunk.base_begin;
      if (!inside && !same_insertion)
        break;
      high = std::max(high, hunk.base_end);
      ++next;
    }
    const std::vector<Change> chunk(changes.begin() + static_cast<std::ptrdiff_t>(i),
                                    changes.begin() + static_cast<std::ptrdiff_t>(next));
    merged.append(base.text(position, low));
    const bool both = std::ranges::any_of(chunk, [](const Change& c) { return c.side == 0; }) &&
                      std::ranges::any_of(chunk, [](const Change& c) { return c.side == 1; });
    std::string text = side_text(base, low, high, chunk, chunk.front().side);
    if (both && text != side_text(base, low, high, chunk, 1 - chunk.front().side))
      return std::nullopt;
    merged.append(text);
    position = high;
    i = next;
  }
  merged.append(base.text(position, base.size()));
  return merged;
}

}  // namespace ostrel::line_merge
