// libFuzzer target for the update feed's answer: no body may crash the reader or
// trip a sanitizer, a refusal is one of its own messages, and an offered release is
// newer than the running version, has an address and a signature, and keeps a raw
// manifest that prints and reads back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "update/manifest.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "manifest fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace update = ostrel::update;
  static const update::Version current = *update::parse_version("0.1.5");
  const std::string body(reinterpret_cast<const char*>(data), size);
  auto answer = update::read_feed_answer(200, body, "linux-x86_64", current);
  if (!answer) {
    check(update::wire_name(answer.error().code).starts_with("update.manifest_"),
          "a refusal that is not the manifest's");
    return 0;
  }
  if (!answer->has_value())
    return 0;
  const update::Release& release = **answer;
  check(update::compare_versions(release.version, current) > 0, "an offer that is not newer");
  check(!release.url.empty() && !release.signature.empty(),
        "an offer without address or signature");
  check(release.raw.is_object(), "the raw manifest is not an object");
  const std::string raw =
      release.raw.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
  check(nlohmann::ordered_json::parse(raw) == release.raw, "the raw manifest reads back different");
  return 0;
}
