// libFuzzer target for the model list decoder, applied to each element of an array
// as apply does: no input may crash it or trip a sanitizer, a refusal names its
// position, and every accepted model written out again decodes to the same model.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codex_config/model_input.h"
#include "json/reader.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "models fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace config = ostrel::codex_config;
  namespace json = ostrel::json;
  const std::string input(reinterpret_cast<const char*>(data), size);
  auto list = json::parse(input);
  if (!list || list->kind != json::Node::Kind::array)
    return 0;
  for (const json::Node& element : list->items) {
    auto model = config::decode_model_input(element);
    if (!model) {
      check(!model.error().subject.empty(), "a refusal without a position");
      continue;
    }
    const std::string text = config::encode_model_input(*model).dump();
    auto node = json::parse(text);
    check(node.has_value(), "an encoded model is not JSON");
    auto again = config::decode_model_input(*node);
    check(again.has_value(), "an encoded model is refused");
    check(*again == *model, "an encoded model decodes to another model");
  }
  return 0;
}
