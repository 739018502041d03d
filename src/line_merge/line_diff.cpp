#include "line_merge/line_diff.h"

#include <string_view>
#include <unordered_map>

namespace ostrel::line_merge {
namespace {

// Lines as numbers, equal lines the same number: the diff compares numbers only.
class Sequences {
 public:
  Sequences(const std::vector<std::string_view>& base, const std::vector<std::string_view>& other)
      : a_(intern(base)), b_(intern(other)), changed_a_(a_.size(), 0), changed_b_(b_.size(), 0) {}

  void run() { compare(0, a_.size(), 0, b_.size()); }

  // Where a group of changed lines could sit elsewhere among equal lines, it goes
  // to the last such place, merging with the groups it meets on the way.
  void compact() {
    slide_down(a_, changed_a_);
    slide_down(b_, changed_b_);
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
  std::vector<int> intern(const std::vector<std::string_view>& lines) {
    std::vector<int> ids;
    ids.reserve(lines.size());
    for (std::string_view line : lines)
      ids.push_back(ids_.try_emplace(line, static_cast<int>(ids_.size())).first->second);
    return ids;
  }

  // Marks the lines that are not on a shortest edit path between a[a_lo, a_hi) and
  // b[b_lo, b_hi), splitting at the middle of that path (Myers 1986, section 4b).
  void compare(std::size_t a_lo, std::size_t a_hi, std::size_t b_lo, std::size_t b_hi) {
    while (a_lo < a_hi && b_lo < b_hi && a_[a_lo] == b_[b_lo]) {
      ++a_lo;
      ++b_lo;
    }
    while (a_lo < a_hi && b_lo < b_hi && a_[a_hi - 1] == b_[b_hi - 1]) {
      --a_hi;
      --b_hi;
    }
    if (a_lo == a_hi || b_lo == b_hi) {
      mark(changed_a_, a_lo, a_hi);
      mark(changed_b_, b_lo, b_hi);
      return;
    }
    std::size_t x = 0, y = 0;
    if (!split(a_lo, a_hi, b_lo, b_hi, x, y)) {
      mark(changed_a_, a_lo, a_hi);
      mark(changed_b_, b_lo, b_hi);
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
  // relative to the ranges' starts. False when they share nothing.
  bool split(std::size_t a_lo, std::size_t a_hi, std::size_t b_lo, std::size_t b_hi,
             std::size_t& split_x, std::size_t& split_y) const {
    const auto n = static_cast<std::ptrdiff_t>(a_hi - a_lo);
    const auto m = static_cast<std::ptrdiff_t>(b_hi - b_lo);
    const int* a = a_.data() + a_lo;
    const int* b = b_.data() + b_lo;
    const std::ptrdiff_t max_d = (n + m + 1) / 2;
    const std::ptrdiff_t offset = max_d;
    const std::ptrdiff_t length = 2 * max_d + 2;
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
    for (std::ptrdiff_t d = 0; d < max_d; ++d) {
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
    return false;
  }

  // Slides each group up as far as equal lines allow, then down, until it stops
  // growing by merging with its neighbours; it ends at its lowest place.
  static void slide_down(const std::vector<int>& lines, std::vector<char>& changed) {
    const std::size_t n = lines.size();
    std::size_t start = 0;
    while (true) {
      while (start < n && changed[start] == 0)
        ++start;
      if (start == n)
        return;
      std::size_t end = start;
      while (end < n && changed[end] != 0)
        ++end;
      std::size_t size = 0;
      do {
        size = end - start;
        while (start > 0 && lines[start - 1] == lines[end - 1]) {
          changed[--start] = 1;
          changed[--end] = 0;
          while (start > 0 && changed[start - 1] != 0)
            --start;
        }
        while (end < n && lines[start] == lines[end]) {
          changed[start++] = 0;
          changed[end++] = 1;
          while (end < n && changed[end] != 0)
            ++end;
        }
      } while (size != end - start);
      start = end;
    }
  }

  std::unordered_map<std::string_view, int> ids_;
  std::vector<int> a_, b_;
  std::vector<char> changed_a_, changed_b_;
};

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::vector<Hunk> diff_lines(const std::vector<std::string_view>& base,
                             const std::vector<std::string_view>& other) {
  Sequences sequences(base, other);
  sequences.run();
  sequences.compact();
  return sequences.hunks();
}

}  // namespace ostrel::line_merge
