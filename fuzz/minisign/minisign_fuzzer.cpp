// libFuzzer target for the minisign texts. Each input is read both as the base64
// text the feed and the build setting carry and, encoded, as the file itself (so
// that mutations reach past the base64 layer), by the public-key and the signature
// reader. No input may crash them or trip a sanitizer. What parses is checked
// against a genuine pair over a small file: only the genuine signature of the
// genuine key verifies.
#include <sodium.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "update/minisign.h"

namespace {

namespace update = ostrel::update;

// Made with the minisign tool over `file` below, trusted comment "version:0.1.6":
// the key, a prehashed and a legacy signature.
constexpr std::string_view genuine_key =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNUYwQUM2NkUzQTczOUM3NgpSV1IybkhNNmJzWUtYN1"
    "lrSmpzUnV2ekNKVHZmM01UZVg0RkhHaTdxL1NBZVlGd0VielI2dTAzdgo=";
constexpr std::string_view genuine_signature =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVSMm5ITTZic1lLWHdOY0"
    "hTK2tJRk5WRDdac3htOEVxS0E1L3hDTzYyWHk0V3c1QWU2bjRpT3R4cGpCY1NZaHYvVEZnb3FqNFYrUVY5K1pvMEVEZ04z"
    "MnM1M1Y2cGo4SGdBPQp0cnVzdGVkIGNvbW1lbnQ6IHZlcnNpb246MC4xLjYKQUI2YVpmemVMcStkUWNTdytVMmVuUENrWU"
    "RGQlQrclRWTElXVkNJSFl1N0FjZ21vNnBDZ0E3UjEzTDc3bjhTYzQrU0d6TFgranlDSEZCcTR5OXBDRFE9PQo=";
constexpr std::string_view genuine_legacy_signature =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUldSMm5ITTZic1lLWDZ0az"
    "BkVFZkcXZybFllampBK1BtM1lnUVNtbkY5ZW5ZczNIeE1RV2U2K0hWek5vT1BVUkVWZm1GU0s3YzBZTXRuUmhRMkp4ekY3"
    "dzFrbkF0NVJUZGdjPQp0cnVzdGVkIGNvbW1lbnQ6IHZlcnNpb246MC4xLjYKeStGSFFWamZldzZNUDRXSUdIeWgwNGM4OE"
    "56dUwxQkI5VGRXakFkT3BVdzRnQjExeVVVREFIaHRLUEhNOEoyNk94cjM1UE5FYytHc1czL0tYVk5pQ1E9PQo=";
constexpr std::string_view file = "ostrel release 0.1.6\n";

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "minisign fuzz: %s\n", what);
    std::abort();
  }
}

int file_fd() {
  static const int fd = [] {
    int made = memfd_create("signed", 0);
    check(made >= 0 && write(made, file.data(), file.size()) == static_cast<ssize_t>(file.size()),
          "cannot make the signed file");
    return made;
  }();
  return fd;
}

std::string base64(const std::uint8_t* data, std::size_t size) {
  std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

void read_as_key_and_signature(std::string_view text) {
  static const update::PublicKey key = *update::parse_public_key(genuine_key);
  static const update::Signature signature = *update::parse_signature(genuine_signature);
  static const update::Signature legacy = *update::parse_signature(genuine_legacy_signature);
  const bool is_genuine_key = text == genuine_key;
  const bool is_genuine_signature = text == genuine_signature || text == genuine_legacy_signature;

  if (auto parsed = update::parse_public_key(text)) {
    auto verified = update::verify_file(*parsed, signature, file_fd());
    check(verified.has_value() == (parsed->key == key.key && parsed->key_id == key.key_id),
          "the genuine signature verifies against another key, or not against its own");
  } else {
    check(parsed.error().code == update::Errc::public_key_invalid && !is_genuine_key,
          "a key refused other than as invalid");
  }

  if (auto parsed = update::parse_signature(text)) {
    auto verified = update::verify_file(key, *parsed, file_fd());
    if (verified) {
      const update::Signature& made = parsed->prehashed ? signature : legacy;
      check(parsed->signature == made.signature &&
                parsed->global_signature == made.global_signature &&
                parsed->trusted_comment == made.trusted_comment,
            "a signature other than the genuine ones verifies");
    }
    check(verified.has_value() || !is_genuine_signature, "a genuine signature does not verify");
  } else {
    check(update::wire_name(parsed.error().code).starts_with("update.signature_") &&
              !is_genuine_signature,
          "a signature refused other than as invalid");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  read_as_key_and_signature(std::string_view(reinterpret_cast<const char*>(data), size));
  read_as_key_and_signature(base64(data, size));
  return 0;
}
