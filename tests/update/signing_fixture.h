// Throwaway minisign keys and signatures for the tests, made with libsodium.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace ostrel::update::testing {

struct TestKey {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, 32> public_key{};
  std::array<unsigned char, 64> secret_key{};

  // The base64 text of the minisign public-key file.
  [[nodiscard]] std::string public_key_base64() const;
};

[[nodiscard]] TestKey make_key();

// The base64 text of a minisign signature file for `data`.
[[nodiscard]] std::string sign(const TestKey& key, std::string_view data,
                               std::string_view trusted_comment, bool prehashed = true);

// The same for a prehashed signature of the file whose BLAKE2b-512 hash is `digest`.
[[nodiscard]] std::string sign_digest(const TestKey& key, std::span<const unsigned char, 64> digest,
                                      std::string_view trusted_comment);

// `signature` with the trusted comment and its signature of `donor` in their place.
[[nodiscard]] std::string swap_trusted_comment(std::string_view signature, std::string_view donor);

[[nodiscard]] std::string base64(std::string_view data);

}  // namespace ostrel::update::testing
