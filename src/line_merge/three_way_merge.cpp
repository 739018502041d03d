#include "line_merge/three_way_merge.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "line_merge/line_diff.h"

namespace ostrel::line_merge {
namespace {

using Lines = std::vector<std::string_view>;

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
    for (; position < change.hunk.base_begin; ++position)
      text.append(base[position]);
    for (std::size_t i = change.hunk.other_begin; i < change.hunk.other_end; ++i)
      text.append((*change.lines)[i]);
    position = change.hunk.base_end;
  }
  for (; position < to; ++position)
    text.append(base[position]);
  return text;
}

}  // namespace

std::optional<std::string> merge_three_way(std::string_view base_text, std::string_view ours_text,
                                           std::string_view theirs_text) {
  const Lines base = split_lines(base_text);
  const Lines ours = split_lines(ours_text);
  const Lines theirs = split_lines(theirs_text);

  LineNumbering numbering(base.size() + ours.size() + theirs.size());
  const std::vector<int> base_ids = numbering.number(base);
  std::vector<int> ours_ids = numbering.number(ours);
  std::vector<int> theirs_ids = numbering.number(theirs);
  std::vector<Change> changes;
  for (const Hunk& hunk : diff_numbered(base_ids, std::move(ours_ids), numbering.distinct()))
    changes.push_back({hunk, &ours, 0});
  for (const Hunk& hunk : diff_numbered(base_ids, std::move(theirs_ids), numbering.distinct()))
    changes.push_back({hunk, &theirs, 1});
  // An insertion before a change at the same line comes first.
  std::ranges::sort(changes, [](const Change& a, const Change& b) {
    return std::tie(a.hunk.base_begin, a.hunk.base_end, a.side) <
           std::tie(b.hunk.base_begin, b.hunk.base_end, b.side);
  });

  std::string merged;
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
    for (; position < low; ++position)
      merged.append(base[position]);
    const bool both = std::ranges::any_of(chunk, [](const Change& c) { return c.side == 0; }) &&
                      std::ranges::any_of(chunk, [](const Change& c) { return c.side == 1; });
    std::string text = side_text(base, low, high, chunk, chunk.front().side);
    if (both && text != side_text(base, low, high, chunk, 1 - chunk.front().side))
      return std::nullopt;
    merged.append(text);
    position = high;
    i = next;
  }
  for (; position < base.size(); ++position)
    merged.append(base[position]);
  return merged;
}

}  // namespace ostrel::line_merge
