/*
 * Handles one scalar token at a time in two passes. The scan functions start at an offset, enforce
 * the grammar and the value ranges, and return the end offset or a fault with its position and
 * message. The decode functions take exactly the text a scan accepted and convert it without
 * reporting errors, so a token must be scanned before it is decoded. integer_value and float_value
 * serve both passes, which keeps what is accepted and what can be converted the same. Nothing is
 * remembered between calls.
 */
#include "toml/syntax.h"

#include <fast_float/fast_float.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "text/unicode.h"

namespace ostrel::toml::detail {
namespace {

bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Needs pos <= text.size(): the subtraction is unsigned and would wrap to a huge length otherwise.
bool starts_with(std::string_view text, std::size_t pos, std::string_view s) {
  return text.size() - pos >= s.size() && text.compare(pos, s.size(), s) == 0;
}

SyntaxError fault(std::size_t pos, std::string what) {
  return SyntaxError{pos, std::move(what)};
}

// Reads `count` hex digits at `pos`, or returns false.
bool read_hex(std::string_view text, std::size_t pos, int count, std::uint32_t& out) {
  // Comparing the bytes left avoids an overflow in pos + count, but relies on `pos` not being past
  // the end.
  if (text.size() - pos < static_cast<std::size_t>(count)) {
    return false;
  }
  out = 0;
  for (int i = 0; i < count; ++i) {
    char c = text[pos + i];
    if (!is_hex(c)) {
      return false;
    }
    // Setting bit 0x20 folds upper case to lower: 'A' (0x41) becomes 'a' (0x61) and yields 10.
    // Eight digits, the longest escape, exactly fill the 32 bits of `out`.
    out = out * 16 + static_cast<std::uint32_t>(is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return true;
}

// An escape sequence at `pos` (the backslash) in a basic string.
Scan scan_escape(std::string_view text, std::size_t pos) {
  if (pos + 1 >= text.size()) {
    return std::unexpected(fault(pos, "unterminated string"));
  }
  switch (text[pos + 1]) {
    case 'b':
    case 't':
    case 'n':
    case 'f':
    case 'r':
    case '"':
    case '\\':
      return pos + 2;
    case 'u':
    case 'U': {
      int digits = text[pos + 1] == 'u' ? 4 : 8;
      std::uint32_t cp = 0;
      if (!read_hex(text, pos + 2, digits, cp)) {
        return std::unexpected(fault(pos, "escape \\" + std::string(1, text[pos + 1]) + " needs " +
                                              std::to_string(digits) + " hexadecimal digits"));
      }
      if (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
        return std::unexpected(fault(pos, "escape names an invalid Unicode scalar value"));
      }
      return pos + 2 + digits;
    }
    default:
      if (pos + 1 < text.size() && static_cast<unsigned char>(text[pos + 1]) > 0x20 &&
          text[pos + 1] != 0x7f) {
        // Takes in the UTF-8 continuation bytes (10xxxxxx) after the first byte, so that the
        // message shows a whole character and not a piece of one.
        std::size_t len = 1;
        while (pos + 1 + len < text.size() &&
               (static_cast<unsigned char>(text[pos + 1 + len]) & 0xc0) == 0x80) {
          ++len;
        }
        return std::unexpected(
            fault(pos, "invalid escape sequence \\" + std::string(text.substr(pos + 1, len))));
      }
      // A space, a control character or the end of the text would be invisible in the message, so
      // it is described in words.
      return std::unexpected(fault(
          pos, "invalid escape sequence: backslash followed by " + describe_char(text, pos + 1)));
  }
}

// Always returns a fault. Callers deal with "\r\n" first, so a carriage return that gets here
// stands alone.
Scan control_fault(std::string_view text, std::size_t pos, const char* where) {
  if (text[pos] == '\r') {
    return std::unexpected(fault(pos, "carriage return not followed by a line feed"));
  }
  return std::unexpected(
      fault(pos, "control character " + describe_char(text, pos) + " is not allowed in " + where));
}

// The closing run of quotes of a multi-line string at `pos`: 3 to 5 quotes
// (up to two belong to the content). Returns the run length, 0 if shorter.
std::size_t closing_run(std::string_view text, std::size_t pos, char quote) {
  // Counts every quote in the run, with no minimum or maximum; scan_multiline judges the length.
  std::size_t n = 0;
  while (pos + n < text.size() && text[pos + n] == quote) {
    ++n;
  }
  return n;
}

Scan scan_multiline(std::string_view text, std::size_t pos, char quote) {
  const bool basic = quote == '"';
  std::size_t i = pos + 3;
  const std::size_t n = text.size();
  while (i < n) {
    char c = text[i];
    if (c == quote) {
      std::size_t run = closing_run(text, i, quote);
      // A run of 3 to 5 ends the string, its last three quotes being the delimiter: a"""" holds a"
      // and then closes. Six or more cannot be split that way. One or two quotes are plain content
      // and are stepped over together.
      if (run >= 3) {
        if (run > 5) {
          return std::unexpected(fault(i, "too many quotation marks at the end of a string"));
        }
        return i + run;
      }
      i += run;
    } else if (basic && c == '\\') {
      std::size_t j = i + 1;
      while (j < n && is_ws(text[j])) {
        ++j;
      }
      if (j < n && (text[j] == '\n' || (text[j] == '\r' && j + 1 < n && text[j + 1] == '\n'))) {
        i = j;  // a line-ending backslash: the line break is checked as content
      } else {
        auto end = scan_escape(text, i);
        if (!end) {
          return end;
        }
        i = *end;
      }
    } else if (c == '\n') {
      ++i;
    } else if (c == '\r' && i + 1 < n && text[i + 1] == '\n') {
      // Must come before the control character test, which would reject the carriage return of a
      // valid line break.
      i += 2;
    } else if (is_control(c) || c == '\r') {
      return control_fault(text, i, "a string");
    } else {
      ++i;
    }
  }
  // Reported at the opening quotes, since the place where the text ran out says little about which
  // string was left open.
  return std::unexpected(fault(pos, "multi-line string is not closed"));
}

Scan scan_single_line(std::string_view text, std::size_t pos, char quote) {
  const bool basic = quote == '"';
  std::size_t i = pos + 1;
  const std::size_t n = text.size();
  while (i < n) {
    char c = text[i];
    if (c == quote) {
      return i + 1;
    }
    // An escape is skipped as a unit, otherwise the quote in \" would end the string. In a literal
    // string the backslash is ordinary content.
    if (basic && c == '\\') {
      auto end = scan_escape(text, i);
      if (!end) {
        return end;
      }
      i = *end;
    } else if (c == '\n' || (c == '\r' && i + 1 < n && text[i + 1] == '\n')) {
      return std::unexpected(fault(pos, "string is not closed on its line"));
    } else if (is_control(c) || c == '\r') {
      return control_fault(text, i, "a string");
    } else {
      ++i;
    }
  }
  return std::unexpected(fault(pos, "string is not closed on its line"));
}

// Digits of `base` with single underscores between them; at least one digit.
Scan scan_digits(std::string_view text, std::size_t pos, int base, const char* what) {
  // For bases up to 10 the digits run from '0' to '0' + base - 1, so base 2 takes only '0' and
  // '1'. Scanning 0b12 therefore stops before the 2 and leaves it to the caller.
  auto ok = [base](char c) {
    if (base == 16) {
      return is_hex(c);
    }
    return c >= '0' && c < static_cast<char>('0' + base);
  };
  std::size_t i = pos;
  if (i >= text.size() || !ok(text[i])) {
    return std::unexpected(fault(i, std::string("expected a digit in ") + what));
  }
  while (i < text.size()) {
    if (ok(text[i])) {
      ++i;
    } else if (text[i] == '_') {
      // Only the character after the underscore needs a look: the one before is known to be a
      // digit, as the first character was checked and each underscore is followed by one. Both
      // 1__0 and 1_ fail here.
      if (i + 1 >= text.size() || !ok(text[i + 1])) {
        return std::unexpected(
            fault(i, std::string("an underscore in ") + what + " must stand between digits"));
      }
      ++i;
    } else {
      break;
    }
  }
  return i;
}

// Needs pos <= text.size(), which callers ensure by testing the separator before each later field.
// `out` is left alone on failure.
bool two_digits(std::string_view text, std::size_t pos, int& out) {
  if (text.size() - pos < 2 || !is_digit(text[pos]) || !is_digit(text[pos + 1])) {
    return false;
  }
  out = (text[pos] - '0') * 10 + (text[pos + 1] - '0');
  return true;
}

// `month` must be 1 to 12, as it indexes the table. By the Gregorian rule 2000 is a leap year and
// 1900 is not.
int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// HH:MM:SS with optional fraction at `pos`.
Scan scan_time(std::string_view text, std::size_t pos) {
  int hour = 0, minute = 0, second = 0;
  if (!two_digits(text, pos, hour) || pos + 2 >= text.size() || text[pos + 2] != ':' ||
      !two_digits(text, pos + 3, minute) || pos + 5 >= text.size() || text[pos + 5] != ':' ||
      !two_digits(text, pos + 6, second)) {
    return std::unexpected(fault(pos, "invalid time, expected HH:MM:SS"));
  }
  // Second 60 is let through for leap seconds, at any hour and minute.
  if (hour > 23 || minute > 59 || second > 60) {
    return std::unexpected(fault(pos, "time out of range"));
  }
  // HH:MM:SS takes 8 bytes. The fraction may have any number of digits, but a bare point as in
  // 07:32:00. is a fault.
  std::size_t i = pos + 8;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (i >= text.size() || !is_digit(text[i])) {
      return std::unexpected(fault(i, "expected digits after the decimal point of the seconds"));
    }
    while (i < text.size() && is_digit(text[i])) {
      ++i;
    }
  }
  return i;
}

Scan scan_datetime(std::string_view text, std::size_t pos, Type& type) {
  int year = 0, month = 0, day = 0, hi = 0, lo = 0;
  // Reading text[pos + 4] without a bounds check relies on scan_number_or_datetime having seen at
  // least five bytes. The later separators are checked here.
  if (!two_digits(text, pos, hi) || !two_digits(text, pos + 2, lo) || text[pos + 4] != '-' ||
      !two_digits(text, pos + 5, month) || pos + 7 >= text.size() || text[pos + 7] != '-' ||
      !two_digits(text, pos + 8, day)) {
    return std::unexpected(fault(pos, "invalid date, expected YYYY-MM-DD"));
  }
  year = hi * 100 + lo;
  // The month tests must stay ahead of days_in_month, which would index outside its table for
  // month 0 or 13.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) {
    return std::unexpected(fault(pos, "date out of range"));
  }
  std::size_t i = pos + 10;
  // `type` starts as the narrowest kind and is widened as a time and then an offset are found.
  type = Type::local_date;
  bool has_time = i < text.size() && (text[i] == 'T' || text[i] == 't');
  // A space counts as the date/time separator only when a digit follows, so a date with a trailing
  // space or a comment after it stays a plain date.
  if (!has_time && i + 1 < text.size() && text[i] == ' ' && is_digit(text[i + 1])) {
    has_time = true;
  }
  if (!has_time) {
    return i;
  }
  auto end = scan_time(text, i + 1);
  if (!end) {
    return end;
  }
  i = *end;
  type = Type::local_datetime;
  if (i < text.size() && (text[i] == 'Z' || text[i] == 'z')) {
    type = Type::offset_datetime;
    return i + 1;
  }
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    int oh = 0, om = 0;
    if (!two_digits(text, i + 1, oh) || i + 3 >= text.size() || text[i + 3] != ':' ||
        !two_digits(text, i + 4, om)) {
      return std::unexpected(fault(i, "invalid time offset, expected +HH:MM or -HH:MM"));
    }
    if (oh > 23 || om > 59) {
      return std::unexpected(fault(i, "time offset out of range"));
    }
    type = Type::offset_datetime;
    // The sign and HH:MM take 6 bytes.
    return i + 6;
  }
  return i;
}

std::string strip_underscores(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != '_') {
      out += c;
    }
  }
  return out;
}

// The integer value of a valid integer token, or nothing when out of range.
bool integer_value(std::string_view raw, std::int64_t& out) {
  // from_chars stops at an underscore, so the separators have to go before the conversion.
  std::string digits = strip_underscores(raw);
  std::string_view d = digits;
  int base = 10;
  if (d.size() > 2 && d[0] == '0' && (d[1] == 'x' || d[1] == 'o' || d[1] == 'b')) {
    base = d[1] == 'x' ? 16 : d[1] == 'o' ? 8 : 2;
    d.remove_prefix(2);
  }
  // from_chars accepts a leading '-' but not a '+'. Leaving the minus in place lets
  // -9223372036854775808 through, whose magnitude alone would not fit.
  if (!d.empty() && d[0] == '+') {
    d.remove_prefix(1);
  }
  // The target is signed, so prefixed integers stop at 0x7FFFFFFFFFFFFFFF; 0xFFFFFFFFFFFFFFFF is
  // out of range and does not wrap to -1.
  auto [end, ec] = std::from_chars(d.data(), d.data() + d.size(), out, base);
  return ec == std::errc() && end == d.data() + d.size();
}

bool float_value(std::string_view raw, double& out) {
  std::string s = strip_underscores(raw);
  std::string_view d = s;
  bool negative = false;
  // The sign is taken off once for infinity, nan and plain numbers alike and put back at the end,
  // which also keeps -0.0 negative.
  if (!d.empty() && (d[0] == '+' || d[0] == '-')) {
    negative = d[0] == '-';
    d.remove_prefix(1);
  }
  if (d == "inf") {
    out = negative ? -std::numeric_limits<double>::infinity()
                   : std::numeric_limits<double>::infinity();
    return true;
  }
  if (d == "nan") {
    out = negative ? -std::numeric_limits<double>::quiet_NaN()
                   : std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  // fast_float, as Apple's library lacks from_chars for double before macOS 26. It
  // rounds an underflow to zero and an overflow to infinity: an error of the document.
  auto [end, ec] = fast_float::from_chars(d.data(), d.data() + d.size(), out);
  // An infinity here can only come from overflow, as with 1e400, because the literal "inf" has
  // already returned.
  if (end != d.data() + d.size() || ec != std::errc() || std::isinf(out)) {
    return false;
  }
  if (negative) {
    out = -out;
  }
  return true;
}

// Date/time text in the form the decoded value keeps: "T" and "Z" upper case.
std::string normalize_datetime(std::string_view raw) {
  std::string out(raw);
  // Index 10 follows YYYY-MM-DD. In a local time it can only be a fraction digit, which this test
  // leaves alone. For example, "1979-05-27 07:32:00z" becomes "1979-05-27T07:32:00Z".
  if (out.size() > 10 && (out[10] == 't' || out[10] == ' ')) {
    out[10] = 'T';
  }
  if (!out.empty() && out.back() == 'z') {
    out.back() = 'Z';
  }
  return out;
}

}  // namespace

Scan scan_string(std::string_view text, std::size_t pos) {
  char quote = text[pos];
  // Three quotes always open a multi-line string, so this is tested before the single-line form,
  // which would read the first two as an empty string.
  if (starts_with(text, pos, quote == '"' ? "\"\"\"" : "'''")) {
    return scan_multiline(text, pos, quote);
  }
  return scan_single_line(text, pos, quote);
}

// Stops at the end of the token without judging what comes next: "inf5" ends after "inf". A caller
// that wants nothing glued on must check the end itself, as datetime_literal does.
Scan scan_number_or_datetime(std::string_view text, std::size_t pos, Type& type) {
  const std::size_t n = text.size();
  // Dates and times are recognised before numbers, since 1979-05-27 would otherwise scan as the
  // integer 1979 and 07:32:00 would fail for its leading zero.
  if (n - pos >= 5 && is_digit(text[pos]) && is_digit(text[pos + 1]) && is_digit(text[pos + 2]) &&
      is_digit(text[pos + 3]) && text[pos + 4] == '-') {
    return scan_datetime(text, pos, type);
  }
  if (n - pos >= 3 && is_digit(text[pos]) && is_digit(text[pos + 1]) && text[pos + 2] == ':') {
    type = Type::local_time;
    return scan_time(text, pos);
  }
  std::size_t i = pos;
  bool sign = i < n && (text[i] == '+' || text[i] == '-');
  if (sign) {
    ++i;
  }
  if (starts_with(text, i, "inf") || starts_with(text, i, "nan")) {
    type = Type::floating;
    return i + 3;
  }
  // Only lower case prefixes count; with 0X1F the token is just the 0.
  if (i + 1 < n && text[i] == '0' &&
      (text[i + 1] == 'x' || text[i + 1] == 'o' || text[i + 1] == 'b')) {
    if (sign) {
      return std::unexpected(
          fault(pos, "a sign is not allowed on hexadecimal, octal or binary integers"));
    }
    int base = text[i + 1] == 'x' ? 16 : text[i + 1] == 'o' ? 8 : 2;
    auto end = scan_digits(text, i + 2, base, "an integer");
    if (!end) {
      return end;
    }
    std::int64_t value = 0;
    if (!integer_value(text.substr(pos, *end - pos), value)) {
      return std::unexpected(fault(pos, "integer does not fit in 64 bits"));
    }
    type = Type::integer;
    return end;
  }
  // Catches an empty text, a lone sign, a leading point as in .5, and any unknown word.
  if (i >= n || !is_digit(text[i])) {
    return std::unexpected(fault(pos, "invalid value"));
  }
  // 0, 0.5 and 0e1 pass; 07, -07 and 0_1 do not. The exponent has no such rule, so 1e06 is fine.
  if (text[i] == '0' && i + 1 < n && (is_digit(text[i + 1]) || text[i + 1] == '_')) {
    return std::unexpected(fault(pos, "leading zeros are not allowed"));
  }
  auto end = scan_digits(text, i, 10, "a number");
  if (!end) {
    return end;
  }
  i = *end;
  // Stays an integer unless a fraction or an exponent follows, so 1e3 is a float even though its
  // value is whole.
  type = Type::integer;
  if (i < n && text[i] == '.') {
    end = scan_digits(text, i + 1, 10, "the fraction of a float");
    if (!end) {
      return end;
    }
    i = *end;
    type = Type::floating;
  }
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      ++i;
    }
    end = scan_digits(text, i, 10, "the exponent of a float");
    if (!end) {
      return end;
    }
    i = *end;
    type = Type::floating;
  }
  std::string_view token = text.substr(pos, i - pos);
  // The converted value is thrown away; the conversion runs only to check the range, so that
  // decode_scalar can later ignore the result.
  if (type == Type::integer) {
    std::int64_t value = 0;
    if (!integer_value(token, value)) {
      return std::unexpected(fault(pos, "integer does not fit in 64 bits"));
    }
  } else {
    double value = 0;
    if (!float_value(token, value)) {
      return std::unexpected(fault(pos, "float is out of range"));
    }
  }
  return i;
}

std::string decode_string(std::string_view raw) {
  char quote = raw[0];
  // An empty string "" is only two bytes long, so the size test must come first to keep raw[2] in
  // bounds.
  bool multi = raw.size() >= 6 && raw[1] == quote && raw[2] == quote;
  // Removes exactly three quotes at each end, so extra closing quotes stay as content: """a"""""
  // has 9 bytes, and the 3 left are a"".
  std::string_view body = multi ? raw.substr(3, raw.size() - 6) : raw.substr(1, raw.size() - 2);
  if (multi) {
    // A line break right after the opening delimiter is not part of the string.
    if (!body.empty() && body[0] == '\n') {
      body.remove_prefix(1);
    } else if (body.size() >= 2 && body[0] == '\r' && body[1] == '\n') {
      body.remove_prefix(2);
    }
  }
  if (quote == '\'') {
    return std::string(body);
  }
  std::string out;
  out.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    // In bounds because a valid token never ends its content on an unpaired backslash.
    char e = body[i + 1];
    switch (e) {
      case 'b':
        out += '\b';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'f':
        out += '\f';
        break;
      case 'r':
        out += '\r';
        break;
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case 'u':
      case 'U': {
        int digits = e == 'u' ? 4 : 8;
        std::uint32_t cp = 0;
        read_hex(body, i + 2, digits, cp);
        text::append_utf8(out, static_cast<char32_t>(cp));
        i += static_cast<std::size_t>(digits);
        break;
      }
      // Valid text has no other unknown escapes, so this can only be a backslash before a line
      // break.
      default: {
        // A line-ending backslash: drop all white space and line breaks after it.
        std::size_t j = i + 1;
        while (j < body.size() && (is_ws(body[j]) || body[j] == '\n' || body[j] == '\r')) {
          ++j;
        }
        // The loop's own increment moves on to `j`. `continue` also bypasses the increment after
        // the switch, which would drop the next character.
        i = j - 1;
        continue;
      }
    }
    ++i;
  }
  return out;
}

// `raw` must be a non-empty token with nothing around it. The first byte settles strings, and
// rescanning the rest recovers the type, which the text alone does not carry.
Value decode_scalar(std::string_view raw) {
  char c = raw[0];
  if (c == '"' || c == '\'') {
    return Value::of_string(decode_string(raw));
  }
  if (raw == "true" || raw == "false") {
    return Value::of_bool(raw == "true");
  }
  Type type = Type::integer;
  (void)scan_number_or_datetime(raw, 0, type);
  switch (type) {
    case Type::integer: {
      std::int64_t i = 0;
      integer_value(raw, i);
      return Value::of_integer(i);
    }
    case Type::floating: {
      double d = 0;
      float_value(raw, d);
      return Value::of_float(d);
    }
    case Type::offset_datetime:
      return Value(OffsetDateTime{normalize_datetime(raw)});
    case Type::local_datetime:
      return Value(LocalDateTime{normalize_datetime(raw)});
    case Type::local_date:
      return Value(LocalDate{normalize_datetime(raw)});
    // Local time is the one kind the scan can still have found.
    default:
      return Value(LocalTime{normalize_datetime(raw)});
  }
}

std::string describe_char(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) {
    return "end of file";
  }
  auto c = static_cast<unsigned char>(text[pos]);
  if (c == '\n' || (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n')) {
    return "a line break";
  }
  if (c == '\r') {
    return "a carriage return without a line feed";
  }
  if (c == ' ') {
    return "a space";
  }
  if (c >= 0x21 && c < 0x7f) {
    return std::string("'") + static_cast<char>(c) + "'";
  }
  std::uint32_t cp = c;
  // The lead byte gives the sequence length. A stray continuation byte gets length 1, and a broken
  // or cut sequence is shown by the value of its first byte alone.
  std::size_t len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
  if (len > 1 && text.size() - pos >= len &&
      text::first_invalid_utf8(text.substr(pos, len)) == std::string_view::npos) {
    // Keeps the payload bits of the lead byte, then adds six per continuation byte: C3 A9 gives 3,
    // then 3 * 64 + 0x29 = 0xE9, printed as U+00E9.
    cp = c & (len == 2 ? 0x1f : len == 3 ? 0x0f : 0x07);
    for (std::size_t k = 1; k < len; ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3f);
    }
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

}  // namespace ostrel::toml::detail
