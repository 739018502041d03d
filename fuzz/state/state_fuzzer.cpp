// libFuzzer target for the state file decoder: no input may crash it or trip a
// sanitizer, a refusal says what it is, and every accepted state written out again
// decodes to the same state.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codex_config/state.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "state fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace config = ostrel::codex_config;
  const std::string input(reinterpret_cast<const char*>(data), size);
  auto state = config::decode_state(input);
  if (!state) {
    check(state.error().code == config::Code::state_unreadable && !state.error().detail.empty(),
          "a refusal that does not say why");
    return 0;
  }
  const std::string text = config::encode_state(*state);
  auto again = config::decode_state(text);
  check(again.has_value(), "an encoded state is refused");
  check(*again == *state, "an encoded state decodes to another state");
  check(config::encode_state(*again) == text, "a state encodes differently the second time");
  return 0;
}
