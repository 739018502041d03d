// libFuzzer target for the strict JSON reader: no input may crash it or trip a
// sanitizer; the tree and the library's value agree on what is accepted; an
// accepted value never nests deeper than the limit, and wrapped in enough arrays
// it is refused for its depth; every accepted value prints and reads back equal.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "json/reader.h"

namespace {

using ostrel::json::max_depth;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "json fuzz: %s\n", what);
    std::abort();
  }
}

// Containers nested in `value`, the value itself counted; walked without recursion
// so that the check cannot fail the way the reader must not.
std::size_t depth_of(const nlohmann::ordered_json& value) {
  std::size_t deepest = 0;
  std::vector<std::pair<const nlohmann::ordered_json*, std::size_t>> pending{{&value, 1}};
  while (!pending.empty()) {
    auto [at, depth] = pending.back();
    pending.pop_back();
    if (!at->is_structured())
      continue;
    deepest = std::max(deepest, depth);
    for (const auto& item : *at)
      pending.emplace_back(&item, depth + 1);
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  auto node = ostrel::json::parse(input);
  auto value = ostrel::json::parse_value(input);
  check(node.has_value() == value.has_value(), "the tree and the value disagree");
  if (!value) {
    check(value.error() == node.error(), "the tree and the value give different errors");
    check(!value.error().subject.empty(), "error without a position");
    return 0;
  }
  const std::size_t depth = depth_of(*value);
  check(depth <= max_depth, "a value nested deeper than the limit was accepted");

  const std::string text = value->dump();
  auto again = ostrel::json::parse_value(text);
  check(again.has_value(), "a printed value is not read back");
  check(*again == *value, "a printed value reads back different");
  check(again->dump() == text, "a value prints differently the second time");

  if (depth > 0) {
    const std::size_t wrap = max_depth - depth + 1;
    auto deep = ostrel::json::parse_value(std::string(wrap, '[') + text + std::string(wrap, ']'));
    check(!deep && deep.error().code == ostrel::json::Code::too_deep &&
              deep.error().subject.starts_with("line 1 column "),
          "a value one level deeper than the limit was not refused for its depth");
  }
  return 0;
}
