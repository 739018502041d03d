/*
 * Parses, prints and orders semantic versions. Parsing peels off the build part, then the
 * prerelease, and leaves three numbers. Comparison relies on what parsing enforces, above all the
 * ban on leading zeros, and ignores the build part.
 */
#include "update/semver.h"

#include <algorithm>
#include <charconv>

namespace ostrel::update {

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A numeric part: digits without a leading zero, fitting in 64 bits.
bool parse_number(std::string_view s, unsigned long long& out) {
  // "0" passes and "01" does not. A number too large for the type is refused by the conversion
  // below.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0'))
    return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc{} && end == s.data() + s.size();
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  // Gives at least one part and keeps empty ones: "1..2" becomes "1", "" and "2", so the callers'
  // checks refuse stray dots.
  for (;;) {
    auto pos = s.find(sep);
    parts.push_back(s.substr(0, pos));
    if (pos == std::string_view::npos)
      return parts;
    s.remove_prefix(pos + 1);
  }
}

}  // namespace

std::string Version::text() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < prerelease.size(); ++i)
    out += (i == 0 ? "-" : ".") + prerelease[i];
  if (!build.empty())
    out += "+" + build;
  return out;
}

std::expected<Version, Error> parse_version(std::string_view text) {
  auto invalid = [&] {
    return std::unexpected(Error{Errc::version_invalid, std::string(text), {}});
  };
  std::string_view rest = text;
  if (!rest.empty() && rest[0] == 'v')
    rest.remove_prefix(1);

  Version v;
  // Taken off first, because a build part may contain dashes: in "1.0.0+a-b" there is no
  // prerelease.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    v.build = std::string(rest.substr(plus + 1));
    for (auto id : split(v.build, '.')) {
      if (!identifier_chars(id))
        return invalid();
    }
    rest = rest.substr(0, plus);
  }
  // Only the first dash separates; "1.0.0-rc-1" has the single identifier "rc-1".
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (auto id : split(rest.substr(dash + 1), '.')) {
      // The leading-zero rule holds for numeric prerelease identifiers, not for the build part.
      if (!identifier_chars(id) || (all_digits(id) && id.size() > 1 && id[0] == '0')) {
        return invalid();
      }
      v.prerelease.emplace_back(id);
    }
    rest = rest.substr(0, dash);
  }
  auto core = split(rest, '.');
  if (core.size() != 3 || !parse_number(core[0], v.major) || !parse_number(core[1], v.minor) ||
      !parse_number(core[2], v.patch)) {
    return invalid();
  }
  return v;
}

int compare_versions(const Version& a, const Version& b) {
  auto cmp = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = cmp(a.major, b.major))
    return c;
  if (int c = cmp(a.minor, b.minor))
    return c;
  if (int c = cmp(a.patch, b.patch))
    return c;
  if (a.prerelease.empty() || b.prerelease.empty()) {
    // A release ranks above its prereleases: "1.0.0" against "1.0.0-rc.1" compares true with false
    // and gives 1. Two releases give 0.
    return cmp(a.prerelease.empty(), b.prerelease.empty());
  }
  for (std::size_t i = 0; i < std::min(a.prerelease.size(), b.prerelease.size()); ++i) {
    const auto& x = a.prerelease[i];
    const auto& y = b.prerelease[i];
    bool xn = all_digits(x), yn = all_digits(y);
    int c = 0;
    if (xn && yn) {
      // Comparing as text avoids overflow for numbers of any length: "9" is below "10" because 1 <
      // 2, and equal lengths compare digit by digit.
      c = cmp(x.size(), y.size());  // no leading zeros, so longer is larger
      if (c == 0)
        c = cmp(x.compare(y), 0);
    } else if (xn != yn) {
      c = xn ? -1 : 1;  // numeric identifiers sort below alphanumeric ones
    } else {
      c = cmp(x.compare(y), 0);
    }
    if (c)
      return c;
  }
  // When the shared identifiers are equal, the longer list is newer: "alpha" is below "alpha.1".
  return cmp(a.prerelease.size(), b.prerelease.size());
}

}  // namespace ostrel::update
