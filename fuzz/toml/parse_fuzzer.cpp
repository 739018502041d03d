// libFuzzer target for the TOML document: no input may crash it or trip a
// sanitizer, every accepted document renders back byte for byte, and edits of
// an accepted document leave a document that parses again to the same data.
#include "toml/document.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "toml fuzz: %s\n", what);
    std::abort();
  }
}

// Equal as TOML data: tables in any key order, any NaN equal to any NaN.
bool same(const ostrel::toml::Value& a, const ostrel::toml::Value& b) {
  using ostrel::toml::Type;
  if (a.type != b.type) {
    return false;
  }
  switch (a.type) {
    case Type::floating:
      return (a.floating != a.floating && b.floating != b.floating) || a.floating == b.floating;
    case Type::array:
      if (a.array.size() != b.array.size()) {
        return false;
      }
      for (std::size_t i = 0; i < a.array.size(); ++i) {
        if (!same(a.array[i], b.array[i])) {
          return false;
        }
      }
      return true;
    case Type::table:
      if (a.table.size() != b.table.size()) {
        return false;
      }
      for (const auto& member : a.table) {
        const ostrel::toml::Value* other = b.find(member.key);
        if (other == nullptr || !same(member.value, *other)) {
          return false;
        }
      }
      return true;
    default:
      return a == b;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ostrel::toml;
  std::string input(reinterpret_cast<const char*>(data), size);
  (void)parse_value(input);

  auto doc = Document::parse(input);
  if (!doc) {
    check(doc.error().find(" at line ") != std::string::npos, "error without a position");
    return 0;
  }
  check(doc->render() == input, "render differs from the input");
  (void)doc->get({});

  // Edit every top-level key one way or another, then add a key and a table.
  int n = 0;
  for (const std::string& key : doc->keys({})) {
    switch (n++ % 4) {
      case 0:
        doc->set({}, key, Value::of_string("v\"\n"));
        break;
      case 1:
        doc->remove({}, key);
        break;
      case 2:
        doc->set_table({}, key);
        break;
      default:
        if (doc->kind({key}) == ItemKind::standard_table) {
          doc->set({key}, "fuzz", Value::of_integer(n));
          doc->set_table({key}, "fuzz_table");
        }
    }
  }
  doc->set({}, "fuzz_key", Value::of_bool(true));
  doc->set_table({}, "fuzz_table");
  doc->set({"fuzz_table"}, "k", Value::of_float(1.5));
  auto again = Document::parse(doc->render());
  if (!again) {
    std::fprintf(stderr, "toml fuzz: edited document rejected: %s\n", again.error().c_str());
    std::abort();
  }
  check(same(*again->get({}), *doc->get({})), "edited document reads back different data");
  return 0;
}
