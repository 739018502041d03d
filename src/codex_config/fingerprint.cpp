#include "codex_config/fingerprint.h"

#include <sodium.h>

namespace ostrel::codex_config {

std::string sha256_hex(std::string_view bytes) {
  // Picks the fastest implementation once; the hash is correct either way.
  [[maybe_unused]] static const int ready = sodium_init();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(hex, crypto_hash_sha256_BYTES * 2);
}

}  // namespace ostrel::codex_config
