// Throwaway minisign keys and signatures for the tests, made with libsodium.
#pragma once

#include <array>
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

[[nodiscard]] std::string base64(std::string_view data);

}  // namespace ostrel::update::testing
