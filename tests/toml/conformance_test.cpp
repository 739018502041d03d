// The official toml-test suite (TOML 1.0 file list): every valid case parses,
// renders back byte for byte and decodes to the expected tagged JSON; every
// invalid case is rejected with a positioned message.
#include "toml/document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "toml/errors.h"

namespace ostrel::toml {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path suite_dir = OSTREL_TOML_TEST_DIR;

// Binary mode keeps CRLF pairs as they are, which the byte for byte comparison with render()
// depends on. A file that cannot be opened reads as an empty string.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Names from the suite's list that start with `prefix`, relative to suite_dir; entries with
// another extension are skipped. A missing list gives an empty result, so the callers assert that
// it is not empty before they loop.
std::vector<std::string> listed(std::string_view prefix) {
  std::vector<std::string> out;
  std::ifstream list(suite_dir / "files-toml-1.0.0");
  std::string line;
  while (std::getline(list, line)) {
    if (line.starts_with(prefix) && line.ends_with(".toml")) {
      out.push_back(line);
    }
  }
  return out;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long long days_from_civil(long long y, unsigned m, unsigned d) {
  // Years run from March here, so January and February belong to the year before and a leap day is
  // the last day of its year. For 2000-01-01 this gives y = 1999, era 4, yoe 399, doy 306 and doe
  // 146037, and the result is 10957.
  y -= m <= 2;
  // Integer division rounds toward zero, so negative years are shifted first to round down: -1
  // lands in era -1 with yoe 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Months count from March as 0, and adding -3 to an unsigned month wraps around to the right
  // value. (153 * n + 2) / 5 gives the days ahead of month n: 0 for March, 31 for April, 61 for
  // May.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Date/time text in a form that compares as the suite does: "T"/"Z" upper
// case, milliseconds, and offset date-times as their instant in UTC.
std::string comparable_datetime(std::string s) {
  for (char& c : s) {
    c = (c == 't' || c == ' ') ? 'T' : c == 'z' ? 'Z' : c;
  }
  // The second ':' of the time starts the seconds; their fraction becomes
  // exactly three digits.
  std::size_t first = s.find(':');
  // Stays npos when the text has no time, as in a local date; the whole text then remains in
  // `head`.
  std::size_t seconds = first == std::string::npos ? first : s.find(':', first + 1);
  std::string millis = "000";
  std::string offset;
  std::string head = s;
  if (seconds != std::string::npos) {
    // Skips the ':' and the two digits of the seconds, so `frac` is where a fraction or an offset
    // may begin.
    std::size_t frac = seconds + 3;
    head = s.substr(0, frac);
    std::size_t i = frac;
    if (i < s.size() && s[i] == '.') {
      std::size_t j = i + 1;
      std::string digits;
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
        digits += s[j++];
      }
      // Pads on the right and cuts without rounding: "5" becomes "500" and "123456" becomes "123".
      millis = (digits + "000").substr(0, 3);
      i = j;
    }
    offset = s.substr(i);
  }
  // Local dates, times and date-times have no offset and compare as text. A plain date gets ".000"
  // too, which does no harm as both sides pass through here.
  if (offset.empty()) {
    return head + "." + millis;
  }
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  std::sscanf(head.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &se);
  long long total =
      days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 +
      mi * 60 + se;
  if (offset != "Z") {
    int oh = 0, om = 0;
    std::sscanf(offset.c_str() + 1, "%d:%d", &oh, &om);
    // An offset says how far local time is ahead of UTC, so it is subtracted.
    // 1979-05-27T00:32:00-07:00 is 296613120 as local seconds, and taking away -25200 gives
    // 296638320, the same as 07:32:00Z.
    total -= (offset[0] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
  }
  return "instant " + std::to_string(total) + "." + millis;
}

const char* tag(Type type) {
  switch (type) {
    case Type::string:
      return "string";
    case Type::integer:
      return "integer";
    case Type::floating:
      return "float";
    case Type::boolean:
      return "bool";
    case Type::offset_datetime:
      return "datetime";
    case Type::local_datetime:
      return "datetime-local";
    case Type::local_date:
      return "date-local";
    case Type::local_time:
      return "time-local";
    default:
      return "";
  }
}

// Empty when `value` matches the suite's tagged JSON, else what differs.
std::string compare(const Value& value, const json& expected, const std::string& where) {
  // Walks both trees together and returns at the first difference, with `where` growing into a
  // path such as root.a[1] for the message.
  if (const Table* members = value.get_if<Table>()) {
    // An object with just a string "type" and a "value" is a tagged scalar. A real table with keys
    // of those names passes, because its "type" is itself a tagged object and not a string.
    if (!expected.is_object() || (expected.size() == 2 && expected.contains("type") &&
                                  expected["type"].is_string() && expected.contains("value"))) {
      return where + ": a table where the suite expects " + expected.dump();
    }
    // With equal sizes, finding each parsed key in the expected object is enough; no second pass
    // is needed for keys the parser dropped.
    if (members->size() != expected.size()) {
      return where + ": " + std::to_string(members->size()) + " keys, expected " +
             std::to_string(expected.size());
    }
    for (const Member& m : *members) {
      if (!expected.contains(m.key)) {
        return where + ": unexpected key " + m.key;
      }
      std::string diff = compare(m.value, expected[m.key], where + "." + m.key);
      if (!diff.empty()) {
        return diff;
      }
    }
    return "";
  }
  if (const Array* items = value.get_if<Array>()) {
    if (!expected.is_array() || expected.size() != items->size()) {
      return where + ": array differs from " + expected.dump();
    }
    for (std::size_t i = 0; i < items->size(); ++i) {
      std::string diff = compare((*items)[i], expected[i], where + "[" + std::to_string(i) + "]");
      if (!diff.empty()) {
        return diff;
      }
    }
    return "";
  }
  // Tables and arrays have returned by now, so the empty tag for other types is not reached from
  // here.
  if (!expected.is_object() || !expected.contains("type") ||
      expected["type"] != tag(value.type())) {
    return where + ": a " + tag(value.type()) + " where the suite expects " + expected.dump();
  }
  const std::string want = expected["value"].get<std::string>();
  bool same = false;
  std::string got;
  switch (value.type()) {
    case Type::string:
      got = *value.get_if<std::string>();
      same = got == want;
      break;
    case Type::integer:
      got = std::to_string(*value.get_if<std::int64_t>());
      same = got == want;
      break;
    case Type::boolean:
      got = *value.get_if<bool>() ? "true" : "false";
      same = got == want;
      break;
    case Type::floating: {
      const double d = *value.get_if<double>();
      // This text with six decimals is for the message alone; the comparison below works on the
      // doubles.
      got = std::to_string(d);
      double w = want == "inf" || want == "+inf"                     ? INFINITY
                 : want == "-inf"                                    ? -INFINITY
                 : want == "nan" || want == "+nan" || want == "-nan" ? NAN
                                                                     : std::stod(want);
      // NaN is not equal to itself, so two NaNs need their own check; their sign is ignored.
      same = (std::isnan(w) && std::isnan(d)) || w == d;
      break;
    }
    // What is left are the four date and time types. Both texts are normalised, so differences in
    // separator, letter case or offset notation do not count.
    default:
      got = *value.datetime_text();
      same = comparable_datetime(got) == comparable_datetime(want);
      break;
  }
  return same ? "" : where + ": got " + got + ", expected " + want;
}

TEST(TomlConformance, SuiteIsPresent) {
  ASSERT_TRUE(fs::exists(suite_dir / "files-toml-1.0.0"))
      << "toml-test suite not found at " << suite_dir << " (set OSTREL_TOML_TEST_DIR)";
}

TEST(TomlConformance, ValidCasesParseRoundTripAndDecode) {
  auto files = listed("valid/");
  ASSERT_FALSE(files.empty());
  int passed = 0;
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    std::string input = read_bytes(suite_dir / name);
    auto doc = Document::parse(input);
    // A failed case is recorded and the loop goes on, so one run reports each bad file, named by
    // the trace.
    if (!doc) {
      ADD_FAILURE() << "rejected: " << doc.error();
      continue;
    }
    if (doc->render() != input) {
      ADD_FAILURE() << "render differs from the input";
      continue;
    }
    fs::path expected_path = suite_dir / name;
    expected_path.replace_extension(".json");
    // With exceptions turned off, bad JSON comes back as a discarded value, which is also what an
    // unreadable, hence empty, file gives.
    json expected = json::parse(read_bytes(expected_path), nullptr, false);
    if (expected.is_discarded()) {
      ADD_FAILURE() << "unreadable expected JSON";
      continue;
    }
    // The empty path stands for the root table.
    std::string diff = compare(*doc->get({}), expected, "root");
    if (!diff.empty()) {
      ADD_FAILURE() << diff;
      continue;
    }
    ++passed;
  }
  std::cout << "toml-test valid: " << passed << " of " << files.size()
            << " parse, round-trip and decode as expected\n";
}

TEST(TomlConformance, InvalidCasesAreRejected) {
  auto files = listed("invalid/");
  ASSERT_FALSE(files.empty());
  int passed = 0;
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    auto doc = Document::parse(read_bytes(suite_dir / name));
    if (doc) {
      ADD_FAILURE() << "accepted an invalid document";
      continue;
    }
    if (doc.error().subject.empty()) {
      ADD_FAILURE() << "an error without a position: " << doc.error();
      continue;
    }
    ++passed;
  }
  std::cout << "toml-test invalid: " << passed << " of " << files.size() << " rejected\n";
}

}  // namespace
}  // namespace ostrel::toml
