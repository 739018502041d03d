#include "line_merge/line_diff.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace ostrel::line_merge {
namespace {

// Lines as numbers, equal lines the same number: the diff compares numbers only.
class Sequences {
 public:
  // Lines as numbers from one numbering of both texts; `distinct` bounds the numbers.
  Sequences(std::vector<int> base, std::vector<int> other, std::size_t distinct)
      : distinct_(distinct),
        a_(std::move(base)),
        b_(std::move(other)),
        changed_a_(a_.size(), 0),
        changed_b_(b_.size(), 0) {}

  // As git's diff: past the common ends, a line the other text does not have at all is
  // changed without a search, and so is a line with many matches amid such lines; the
  // search runs on the lines left, which decides where equal lines pair up.
  void run() {
    const std::size_t n = a_.size(), m = b_.size();
    std::size_t lo = 0;
    while (lo < n && lo < m && a_[lo] == b_[lo])
      ++lo;
    std::size_t a_hi = n, b_hi = m;
    while (a_hi > lo && b_hi > lo && a_[a_hi - 1] == b_[b_hi - 1]) {
      --a_hi;
      --b_hi;
    }
    const std::vector<std::size_t> keep_a = kept(a_, b_, lo, a_hi, changed_a_);
    const std::vector<std::size_t> keep_b = kept(b_, a_, lo, b_hi, changed_b_);
    for (std::size_t i : keep_a)
      sa_.push_back(a_[i]);
    for (std::size_t j : keep_b)
      sb_.push_back(b_[j]);
    sca_.assign(sa_.size(), 0);
    scb_.assign(sb_.size(), 0);
    // git's bound: about the square root of the diagonals, at least 256.
    max_cost_ = 1;
    for (std::size_t left = sa_.size() + sb_.size() + 3; left > 0; left >>= 2)
      max_cost_ <<= 1;
    max_cost_ = std::max<std::ptrdiff_t>(max_cost_, 256);
    if (sa_.size() + sb_.size() < anchor_threshold) {
      compare(0, sa_.size(), 0, sb_.size());
    } else {
      // Between the anchors, each gap on its own: the search never spans the file.
      std::size_t a_from = 0, b_from = 0;
      for (const auto& [i, j] : anchors()) {
        compare(a_from, i, b_from, j);
        a_from = i + 1;
        b_from = j + 1;
      }
      compare(a_from, sa_.size(), b_from, sb_.size());
    }
    for (std::size_t k = 0; k < keep_a.size(); ++k)
      changed_a_[keep_a[k]] = sca_[k];
    for (std::size_t k = 0; k < keep_b.size(); ++k)
      changed_b_[keep_b[k]] = scb_[k];
  }

  // Where a group of changed lines could sit elsewhere among equal lines, it goes
  // to the last such place, merging with the groups it meets on the way, unless it
  // can line up with a change of the other text, as git's diff places it.
  void compact() {
    compact_side(a_, changed_a_, changed_b_);
    compact_side(b_, changed_b_, changed_a_);
  }

  std::vector<Hunk> hunks() const {
    std::vector<Hunk> out;
    std::size_t i = 0, j = 0;
    const std::size_t n = a_.size(), m = b_.size();
    while (i < n || j < m) {
      if (i < n && j < m && changed_a_[i] == 0 && changed_b_[j] == 0) {
        ++i;
        ++j;
        continue;
      }
      Hunk hunk{i, i, j, j};
      while (i < n && changed_a_[i] != 0)
        ++i;
      while (j < m && changed_b_[j] != 0)
        ++j;
      hunk.base_end = i;
      hunk.other_end = j;
      out.push_back(hunk);
    }
    return out;
  }

 private:
  // The lines of `lines`[from, to) that take part in the search; the others are marked
  // changed (git's xdl_cleanup_records and xdl_clean_mmatch).
  std::vector<std::size_t> kept(const std::vector<int>& lines, const std::vector<int>& other,
                                std::size_t from, std::size_t to,
                                std::vector<char>& changed) const {
    std::vector<std::size_t> in_other(distinct_, 0);
    for (int id : other)
      ++in_other[static_cast<std::size_t>(id)];
    std::size_t many = 1;  // git's rough square root of the line count, at most 1024
    for (std::size_t left = lines.size(); left > 0; left >>= 2)
      many <<= 1;
    many = std::min<std::size_t>(many, 1024);
    // 0: no match in the other text, 1: some, 2: many.
    std::vector<char> kind(lines.size(), 1);
    for (std::size_t i = from; i < to; ++i) {
      const std::size_t matches = in_other[static_cast<std::size_t>(lines[i])];
      kind[i] = matches == 0 ? 0 : matches >= many ? 2 : 1;
    }
    std::vector<std::size_t> keep;
    for (std::size_t i = from; i < to; ++i) {
      if (kind[i] == 1 || (kind[i] == 2 && !amid_unmatched(kind, i, from, to)))
        keep.push_back(i);
      else
        changed[i] = 1;
    }
    return keep;
  }

  // Whether a line with many matches sits among lines without any, closely enough to
  // go with them: the runs of such lines on both sides of it, within 100 lines.
  static bool amid_unmatched(const std::vector<char>& kind, std::size_t i, std::size_t from,
                             std::size_t to) {
    constexpr std::size_t kWindow = 100;
    const std::size_t s = i - from > kWindow ? i - kWindow : from;
    const std::size_t e = (to - 1) - i > kWindow ? i + kWindow : to - 1;
    std::size_t none_before = 0, many_before = 1;
    for (std::size_t r = 1; i >= s + r; ++r) {
      if (kind[i - r] == 0)
        ++none_before;
      else if (kind[i - r] == 2)
        ++many_before;
      else
        break;
    }
    if (none_before == 0)
      return false;
    std::size_t none_after = 0, many_after = 1;
    for (std::size_t r = 1; i + r <= e; ++r) {
      if (kind[i + r] == 0)
        ++none_after;
      else if (kind[i + r] == 2)
        ++many_after;
      else
        break;
    }
    if (none_after == 0)
      return false;
    const std::size_t none = none_before + none_after;
    const std::size_t many = many_before + many_after;
    return many * 4 < many + none;
  }

  // Large texts first pair the lines that occur exactly once in each (as patience
  // diff does): the longest run of such pairs in the same order on both sides. A
  // whole-file rewrite that reorders thousands of tables then costs n log n instead
  // of a search across the whole file; smaller texts pair as git's diff does.
  static constexpr std::size_t anchor_threshold = 8192;

  std::vector<std::pair<std::size_t, std::size_t>> anchors() const {
    std::vector<std::uint32_t> count_a(distinct_, 0), count_b(distinct_, 0);
    std::vector<std::size_t> where_b(distinct_, 0);
    for (int id : sa_)
      ++count_a[static_cast<std::size_t>(id)];
    for (std::size_t j = 0; j < sb_.size(); ++j) {
      ++count_b[static_cast<std::size_t>(sb_[j])];
      where_b[static_cast<std::size_t>(sb_[j])] = j;
    }
    std::vector<std::pair<std::size_t, std::size_t>> unique;
    for (std::size_t i = 0; i < sa_.size(); ++i) {
      const auto id = static_cast<std::size_t>(sa_[i]);
      if (count_a[id] == 1 && count_b[id] == 1)
        unique.emplace_back(i, where_b[id]);
    }
    // The longest increasing run of b positions (patience sorting with back links).
    std::vector<std::size_t> tails;  // index into `unique` of the smallest tail per length
    std::vector<std::size_t> previous(unique.size(), static_cast<std::size_t>(-1));
    for (std::size_t k = 0; k < unique.size(); ++k) {
      auto at = std::ranges::lower_bound(tails, unique[k].second, {},
                                         [&](std::size_t t) { return unique[t].second; });
      if (at != tails.begin())
        previous[k] = *(at - 1);
      if (at == tails.end())
        tails.push_back(k);
      else
        *at = k;
    }
    std::vector<std::pair<std::size_t, std::size_t>> chain;
    for (std::size_t k = tails.empty() ? static_cast<std::size_t>(-1) : tails.back();
         k != static_cast<std::size_t>(-1); k = previous[k])
      chain.push_back(unique[k]);
    std::ranges::reverse(chain);
    return chain;
  }

  // Marks the lines that are not on a shortest edit path between a[a_lo, a_hi) and
  // b[b_lo, b_hi), splitting at the middle of that path (Myers 1986, section 4b).
  void compare(std::size_t a_lo, std::size_t a_hi, std::size_t b_lo, std::size_t b_hi) {
    while (a_lo < a_hi && b_lo < b_hi && sa_[a_lo] == sb_[b_lo]) {
      ++a_lo;
      ++b_lo;
    }
    while (a_lo < a_hi && b_lo < b_hi && sa_[a_hi - 1] == sb_[b_hi - 1]) {
      --a_hi;
      --b_hi;
    }
    if (a_lo == a_hi || b_lo == b_hi) {
      mark(sca_, a_lo, a_hi);
      mark(scb_, b_lo, b_hi);
      return;
    }
    std::size_t x = 0, y = 0;
    if (!split(a_lo, a_hi, b_lo, b_hi, x, y)) {
      mark(sca_, a_lo, a_hi);
      mark(scb_, b_lo, b_hi);
      return;
    }
    compare(a_lo, a_lo + x, b_lo, b_lo + y);
    compare(a_lo + x, a_hi, b_lo + y, b_hi);
  }

  static void mark(std::vector<char>& changed, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      changed[i] = 1;
  }

  // The forward and the reverse search meet on a point of a shortest path: (x, y),
  // relative to the ranges' starts. False when they share nothing. Past `max_cost_`
  // edits the search stops refining, as git's does (xdl_split with its mxcost): the
  // split goes where the forward or the reverse search got furthest, which keeps the
  // diff correct, if not always minimal, at a bounded cost.
  bool split(std::size_t a_lo, std::size_t a_hi, std::size_t b_lo, std::size_t b_hi,
             std::size_t& split_x, std::size_t& split_y) const {
    const auto n = static_cast<std::ptrdiff_t>(a_hi - a_lo);
    const auto m = static_cast<std::ptrdiff_t>(b_hi - b_lo);
    const int* a = sa_.data() + a_lo;
    const int* b = sb_.data() + b_lo;
    const std::ptrdiff_t max_d = std::min<std::ptrdiff_t>((n + m + 1) / 2, max_cost_);
    const std::ptrdiff_t offset = max_d + 1;
    const std::ptrdiff_t length = 2 * offset + 2;
    std::vector<std::ptrdiff_t> forward(static_cast<std::size_t>(length), -1);
    std::vector<std::ptrdiff_t> reverse(static_cast<std::size_t>(length), -1);
    forward[static_cast<std::size_t>(offset + 1)] = 0;
    reverse[static_cast<std::size_t>(offset + 1)] = 0;
    const std::ptrdiff_t delta = n - m;
    const bool odd = (delta % 2) != 0;
    std::ptrdiff_t k1_start = 0, k1_end = 0, k2_start = 0, k2_end = 0;
    auto at = [](std::vector<std::ptrdiff_t>& v, std::ptrdiff_t i) -> std::ptrdiff_t& {
      return v[static_cast<std::size_t>(i)];
    };
    std::ptrdiff_t d = 0;
    for (; d < max_d; ++d) {
      for (std::ptrdiff_t k1 = -d + k1_start; k1 <= d - k1_end; k1 += 2) {
        const std::ptrdiff_t i1 = offset + k1;
        std::ptrdiff_t x1 = (k1 == -d || (k1 != d && at(forward, i1 - 1) < at(forward, i1 + 1)))
                                ? at(forward, i1 + 1)
                                : at(forward, i1 - 1) + 1;
        std::ptrdiff_t y1 = x1 - k1;
        while (x1 < n && y1 < m && a[x1] == b[y1]) {
          ++x1;
          ++y1;
        }
        at(forward, i1) = x1;
        if (x1 > n) {
          k1_end += 2;
        } else if (y1 > m) {
          k1_start += 2;
        } else if (odd) {
          const std::ptrdiff_t i2 = offset + delta - k1;
          if (i2 >= 0 && i2 < length && at(reverse, i2) != -1 && x1 >= n - at(reverse, i2)) {
            split_x = static_cast<std::size_t>(x1);
            split_y = static_cast<std::size_t>(y1);
            return true;
          }
        }
      }
      for (std::ptrdiff_t k2 = -d + k2_start; k2 <= d - k2_end; k2 += 2) {
        const std::ptrdiff_t i2 = offset + k2;
        std::ptrdiff_t x2 = (k2 == -d || (k2 != d && at(reverse, i2 - 1) < at(reverse, i2 + 1)))
                                ? at(reverse, i2 + 1)
                                : at(reverse, i2 - 1) + 1;
        std::ptrdiff_t y2 = x2 - k2;
        while (x2 < n && y2 < m && a[n - x2 - 1] == b[m - y2 - 1]) {
          ++x2;
          ++y2;
        }
        at(reverse, i2) = x2;
        if (x2 > n) {
          k2_end += 2;
        } else if (y2 > m) {
          k2_start += 2;
        } else if (!odd) {
          const std::ptrdiff_t i1 = offset + delta - k2;
          if (i1 >= 0 && i1 < length && at(forward, i1) != -1) {
            const std::ptrdiff_t x1 = at(forward, i1);
            const std::ptrdiff_t y1 = offset + x1 - i1;
            if (x1 >= n - x2) {
              split_x = static_cast<std::size_t>(x1);
              split_y = static_cast<std::size_t>(y1);
              return true;
            }
          }
        }
      }
    }
    if (d == 0)
      return false;
    // Past the bound: the furthest point either search reached, clipped to the box, as
    // the distance covered (x + y) and its x; each search counts from its own corner.
    auto furthest = [&](std::vector<std::ptrdiff_t>& reached) {
      std::ptrdiff_t best = -1, best_x = 0;
      for (std::ptrdiff_t k = -(d - 1); k <= d - 1; k += 2) {
        std::ptrdiff_t x = at(reached, offset + k);
        if (x < 0)
          continue;
        x = std::min(x, n);
        std::ptrdiff_t y = x - k;
        if (y > m) {
          x = m + k;
          y = m;
        }
        if (y >= 0 && x + y > best) {
          best = x + y;
          best_x = x;
        }
      }
      return std::pair{best, best_x};
    };
    const auto [best_forward, forward_x] = furthest(forward);
    const auto [best_reverse, reverse_x] = furthest(reverse);
    std::ptrdiff_t x = 0, y = 0;
    if (best_forward >= best_reverse) {
      x = forward_x;
      y = best_forward - forward_x;
    } else {
      x = n - reverse_x;
      y = m - (best_reverse - reverse_x);
    }
    // A split that leaves one side the whole range would not make progress.
    if (x < 0 || y < 0 || x > n || y > m || x + y == 0 || x + y == n + m)
      return false;
    split_x = static_cast<std::size_t>(x);
    split_y = static_cast<std::size_t>(y);
    return true;
  }

  // A run of changed lines [start, end) of one text, possibly empty. The k-th group of
  // one text sits after its k-th unchanged line, as the other text's k-th group does:
  // walking both in step pairs each group with what it became on the other side.
  struct Group {
    std::size_t start = 0, end = 0;
  };

  static bool is_changed(const std::vector<char>& changed, std::size_t i) {
    return i < changed.size() && changed[i] != 0;
  }

  static Group first_group(const std::vector<char>& changed) {
    Group g;
    while (is_changed(changed, g.end))
      ++g.end;
    return g;
  }

  static bool next_group(const std::vector<char>& changed, Group& g) {
    if (g.end == changed.size())
      return false;
    g.start = g.end + 1;
    g.end = g.start;
    while (is_changed(changed, g.end))
      ++g.end;
    return true;
  }

  static bool previous_group(const std::vector<char>& changed, Group& g) {
    if (g.start == 0)
      return false;
    g.end = g.start - 1;
    g.start = g.end;
    while (g.start > 0 && changed[g.start - 1] != 0)
      --g.start;
    return true;
  }

  static bool slide_down(const std::vector<int>& lines, std::vector<char>& changed, Group& g) {
    if (g.end >= lines.size() || lines[g.start] != lines[g.end])
      return false;
    changed[g.start++] = 0;
    changed[g.end++] = 1;
    while (is_changed(changed, g.end))
      ++g.end;
    return true;
  }

  static bool slide_up(const std::vector<int>& lines, std::vector<char>& changed, Group& g) {
    if (g.start == 0 || lines[g.start - 1] != lines[g.end - 1])
      return false;
    changed[--g.start] = 1;
    changed[--g.end] = 0;
    while (g.start > 0 && changed[g.start - 1] != 0)
      --g.start;
    return true;
  }

  // Each group of `changed` goes up as far as equal lines allow, then down, until it
  // stops growing by merging with its neighbours; then back up to the last place where
  // it lines up with a change of the other text, if it passed one, else it stays at its
  // lowest place. `other` moves in step (git's xdl_change_compact without heuristics).
  static void compact_side(const std::vector<int>& lines, std::vector<char>& changed,
                           std::vector<char>& other) {
    Group g = first_group(changed);
    Group go = first_group(other);
    while (true) {
      if (g.end != g.start) {
        std::size_t size = 0;
        std::size_t earliest_end = 0;
        std::optional<std::size_t> end_matching_other;
        do {
          size = g.end - g.start;
          end_matching_other.reset();
          while (slide_up(lines, changed, g))
            previous_group(other, go);
          earliest_end = g.end;
          if (go.end > go.start)
            end_matching_other = g.end;
          while (slide_down(lines, changed, g)) {
            next_group(other, go);
            if (go.end > go.start)
              end_matching_other = g.end;
          }
        } while (size != g.end - g.start);
        if (g.end != earliest_end && end_matching_other) {
          while (go.end == go.start) {
            slide_up(lines, changed, g);
            previous_group(other, go);
          }
        }
      }
      if (!next_group(changed, g) || !next_group(other, go))
        return;
    }
  }

  std::size_t distinct_;
  std::vector<int> a_, b_;
  std::vector<char> changed_a_, changed_b_;
  // The lines that take part in the search, and its marks.
  std::vector<int> sa_, sb_;
  std::vector<char> sca_, scb_;
  std::ptrdiff_t max_cost_ = 256;
};

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // Counted first, so that a large text's lines are allocated once and at their size.
  lines.reserve(static_cast<std::size_t>(std::ranges::count(text, '\n')) + 1);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

LineNumbering::LineNumbering(std::size_t expected_lines) {
  ids_.reserve(expected_lines);
}

std::vector<int> LineNumbering::number(const std::vector<std::string_view>& lines) {
  std::vector<int> ids;
  ids.reserve(lines.size());
  for (std::string_view line : lines)
    ids.push_back(number(line));
  return ids;
}

int LineNumbering::number(std::string_view line) {
  return ids_.try_emplace(line, static_cast<int>(ids_.size())).first->second;
}

std::vector<Hunk> diff_lines(const std::vector<std::string_view>& base,
                             const std::vector<std::string_view>& other) {
  LineNumbering numbering(base.size() + other.size());
  std::vector<int> a = numbering.number(base);
  std::vector<int> b = numbering.number(other);
  return diff_numbered(std::move(a), std::move(b), numbering.distinct());
}

std::vector<Hunk> diff_numbered(std::vector<int> base, std::vector<int> other,
                                std::size_t distinct) {
  Sequences sequences(std::move(base), std::move(other), distinct);
  sequences.run();
  sequences.compact();
  return sequences.hunks();
}

}  // namespace ostrel::line_merge
