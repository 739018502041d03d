#include "account_usage/meter.h"

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace ostrel::account_usage {
namespace {

using json = nlohmann::ordered_json;

// The member when present and not null: the page's `??` chain.
const json* member(const json& object, const char* key) {
  if (!object.is_object())
    return nullptr;
  auto found = object.find(key);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

const json& first_of(std::initializer_list<const json*> candidates) {
  static const json absent;
  for (const json* candidate : candidates) {
    if (candidate != nullptr)
      return *candidate;
  }
  return absent;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::optional<double> parse_decimal(std::string_view text) {
  while (!text.empty() && is_space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_space(text.back()))
    text.remove_suffix(1);
  if (text.empty())
    return 0.0;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars would also take "inf" and "nan", which are not finite anyway, and never
  // a sign, taken above.
  if (text.empty() ||
      !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
    return std::nullopt;
  double value = 0;
  // fast_float: Apple's library lacks from_chars for double before macOS 26.
  auto [end, error] = fast_float::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return negative ? -value : value;
}

// Counts the service sends are whole numbers; for them every comparison below is
// exact, where a ratio in floating point would round some halves the wrong way.
constexpr double kExactLimit = 9007199254740992.0;  // 2^53

bool is_whole(double value) {
  return value >= 0 && value <= kExactLimit && std::floor(value) == value;
}

// The fraction of a digit string rounded half up at `digits` places: "999.95", 1
// gives "1000.0". `text` is a non-negative decimal in fixed notation.
std::string round_half_up(std::string_view text, int digits) {
  std::size_t dot = text.find('.');
  std::string whole(text.substr(0, dot));
  std::string fraction = dot == std::string_view::npos ? "" : std::string(text.substr(dot + 1));
  fraction.resize(std::max<std::size_t>(fraction.size(), static_cast<std::size_t>(digits) + 1),
                  '0');
  bool up = fraction[static_cast<std::size_t>(digits)] >= '5';
  std::string kept = whole + fraction.substr(0, static_cast<std::size_t>(digits));
  for (std::size_t i = kept.size(); up && i-- > 0;) {
    if (kept[i] == '9') {
      kept[i] = '0';
    } else {
      ++kept[i];
      up = false;
    }
  }
  if (up)
    kept.insert(kept.begin(), '1');
  std::size_t point = kept.size() - static_cast<std::size_t>(digits);
  return digits == 0 ? kept : kept.substr(0, point) + "." + kept.substr(point);
}

// The shortest text that reads back as `value` (not negative), in fixed notation: fmt's
// shortest digits with the exponent written out (Apple's library has to_chars for double
// only from macOS 13.3).
std::string shortest_fixed(double value) {
  const std::string text = fmt::format("{}", value);
  const std::size_t e = text.find('e');
  if (e == std::string::npos)
    return text;
  std::string digits = text.substr(0, e);
  std::size_t point = digits.find('.');
  if (point == std::string::npos)
    point = digits.size();
  else
    digits.erase(point, 1);
  int exponent = 0;
  const char* first = text.data() + e + 1;
  std::from_chars(first + (*first == '+' ? 1 : 0), text.data() + text.size(), exponent);
  const long shifted = static_cast<long>(point) + exponent;
  if (shifted <= 0)
    return "0." + std::string(static_cast<std::size_t>(-shifted), '0') + digits;
  const auto whole = static_cast<std::size_t>(shifted);
  if (whole >= digits.size())
    return digits + std::string(whole - digits.size(), '0');
  return digits.substr(0, whole) + "." + digits.substr(whole);
}

// JavaScript's toFixed for a non-negative value: the exact binary value rounded, halves
// up. Values here are at least 1, whose binary fraction has at most 52 decimal places.
std::string to_fixed(double value, int digits) {
  return round_half_up(fmt::format("{:.60f}", value), digits);
}

// The page's locale format: at most three decimals, thousands grouped with commas. It
// rounds the shortest text of the value, as the web view's number format does.
std::string grouped(double value) {
  std::string text = round_half_up(shortest_fixed(std::fabs(value)), 3);
  while (text.back() == '0')
    text.pop_back();
  if (text.back() == '.')
    text.pop_back();
  // Built by appending: GCC 12's -O3 restrict warning misreads inserts into the middle
  // (release builds failed).
  const std::size_t dot = std::min(text.find('.'), text.size());
  std::string out;
  for (std::size_t i = 0; i < dot; ++i) {
    if (i > 0 && (dot - i) % 3 == 0)
      out += ',';
    out += text[i];
  }
  out.append(text, dot);
  bool negative = value < 0 && out != "0";
  return negative ? "-" + out : out;
}

}  // namespace

double read_number(const json& value) {
  double n = 0;
  if (value.is_number()) {
    n = value.get<double>();
  } else if (value.is_string()) {
    n = parse_decimal(value.get_ref<const std::string&>()).value_or(0.0);
  }
  // `+ 0` turns a negative zero into 0, as the page does.
  return std::isfinite(n) ? n + 0.0 : 0.0;
}

UsageMeter compute_usage_meter(const json& usage) {
  const json* plan = member(usage, "plan");
  UsageMeter meter;
  meter.used = read_number(first_of({member(usage, "periodUsed"), member(usage, "totalUsed")}));
  meter.quota = std::max(0.0, read_number(first_of({member(usage, "periodQuota"),
                                                    plan ? member(*plan, "tokenQuota") : nullptr,
                                                    member(usage, "totalGranted")})));
  meter.remaining = std::max(0.0, read_number(first_of({member(usage, "balance")})));
  if (meter.quota == 0) {
    meter.display_percent = "—";
    meter.state = MeterState::none;
    return meter;
  }

  const double r = std::min(meter.remaining, meter.quota);
  const double q = meter.quota;
  // r / q below the share `parts` / `whole`, exactly for whole counts.
  auto below = [&](std::uint64_t parts, std::uint64_t whole) {
    if (is_whole(r) && is_whole(q)) {
      return static_cast<std::uint64_t>(r) * whole < static_cast<std::uint64_t>(q) * parts;
    }
    return r / q < static_cast<double>(parts) / static_cast<double>(whole);
  };

  if (meter.remaining == 0) {
    meter.percent = 0;
    meter.display_percent = "0%";
  } else if (below(1, 100)) {
    meter.percent = 1;
    meter.display_percent = "<1%";
  } else if (meter.remaining < q && !below(995, 1000)) {
    // A week that is not whole never shows 100%.
    meter.percent = 99;
    meter.display_percent = "99%";
  } else {
    if (is_whole(r) && is_whole(q)) {
      auto ri = static_cast<std::uint64_t>(r);
      auto qi = static_cast<std::uint64_t>(q);
      meter.percent = static_cast<int>((200 * ri + qi) / (2 * qi));
    } else {
      // The share first: r is at most q, so this stays within 0 to 100 where r * 100
      // would overflow for counts near the largest double.
      meter.percent = static_cast<int>(std::round(r / q * 100));
    }
    meter.display_percent = std::to_string(meter.percent) + "%";
  }

  if (meter.remaining == 0)
    meter.state = MeterState::empty;
  else if (below(12, 100))
    meter.state = MeterState::critical;
  else if (below(28, 100))
    meter.state = MeterState::low;
  else if (!below(55, 100))
    meter.state = MeterState::ample;
  else
    meter.state = MeterState::ok;
  return meter;
}

std::string_view state_name(MeterState state) {
  switch (state) {
    case MeterState::none:
      return "none";
    case MeterState::empty:
      return "empty";
    case MeterState::critical:
      return "critical";
    case MeterState::low:
      return "low";
    case MeterState::ok:
      return "ok";
    case MeterState::ample:
      return "ample";
  }
  return "none";
}

std::string format_token_count(double value) {
  const double n = std::isfinite(value) ? value + 0.0 : 0.0;
  if (n >= 1'000'000) {
    return (std::fmod(n, 1'000'000) == 0 ? to_fixed(n / 1'000'000, 0)
                                         : to_fixed(n / 1'000'000, 1)) +
           "M";
  }
  if (n >= 10'000)
    return (std::fmod(n, 1'000) == 0 ? to_fixed(n / 1'000, 0) : to_fixed(n / 1'000, 1)) + "K";
  return grouped(n);
}

}  // namespace ostrel::account_usage
