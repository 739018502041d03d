/*
 * Builds minisign keys and signature files in memory with libsodium, so tests can sign whatever
 * data they need. sign either signs the data itself or hashes it and goes through sign_digest;
 * both end in signature_file, which writes the four lines and encodes the whole file in base64
 * once more. make_key comes first, since it also initializes libsodium.
 */
#include "signing_fixture.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace ostrel::update::testing {

std::string base64(std::string_view data) {
  // The length counts a terminating NUL: 3 bytes need 4 characters plus 1, so 5.
  std::string out(sodium_base64_encoded_len(data.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()),
                    data.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

namespace {

// Takes the length explicitly, so zero bytes inside keys and signatures are kept.
std::string bytes(const unsigned char* p, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(p), n);
}

}  // namespace

TestKey make_key() {
  // A negative result is the failure; 1 only means that the library was already initialized by an
  // earlier key.
  if (sodium_init() < 0)
    throw std::runtime_error("libsodium");
  TestKey key;
  crypto_sign_keypair(key.public_key.data(), key.secret_key.data());
  // The id is random and not derived from the key, so tests may overwrite it.
  randombytes_buf(key.id.data(), key.id.size());
  return key;
}

std::string TestKey::public_key_base64() const {
  // 2 + 8 + 32 = 42 bytes. The key says "Ed" for both kinds of signature; only signature files
  // tell them apart.
  std::string raw =
      "Ed" + bytes(id.data(), id.size()) + bytes(public_key.data(), public_key.size());
  return base64("untrusted comment: minisign public key test\n" + base64(raw) + "\n");
}

namespace {

// The message is the data itself for a legacy signature and its 64-byte hash for a prehashed one.
std::string signature_file(const TestKey& key, bool prehashed, std::string_view message,
                           std::string_view trusted_comment) {
  std::array<unsigned char, 64> sig{};
  crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), key.secret_key.data());
  // The second signature covers the first one followed by the comment, which ties the comment to
  // this file's signature.
  std::string signed_comment = bytes(sig.data(), sig.size()) + std::string(trusted_comment);
  std::array<unsigned char, 64> global{};
  crypto_sign_detached(global.data(), nullptr,
                       reinterpret_cast<const unsigned char*>(signed_comment.data()),
                       signed_comment.size(), key.secret_key.data());
  std::string raw = std::string(prehashed ? "ED" : "Ed") + bytes(key.id.data(), key.id.size()) +
                    bytes(sig.data(), sig.size());
  return base64("untrusted comment: test signature\n" + base64(raw) +
                "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
                base64(bytes(global.data(), global.size())) + "\n");
}

std::string unbase64(std::string_view text) {
  // Decoded text is shorter than its base64, so the input's size is room enough; resize trims it
  // afterwards.
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    throw std::runtime_error("not base64");
  }
  out.resize(len);
  return out;
}

// Everything up to and including the second line end.
std::size_t after_two_lines(const std::string& text) {
  // For "a\nb\nc" the line ends are at 1 and 3, so the result is 4, the index of c.
  return text.find('\n', text.find('\n') + 1) + 1;
}

}  // namespace

std::string sign(const TestKey& key, std::string_view data, std::string_view trusted_comment,
                 bool prehashed) {
  if (!prehashed)
    return signature_file(key, false, data, trusted_comment);
  std::array<unsigned char, 64> digest{};
  // 64 bytes of output without a key give BLAKE2b-512.
  crypto_generichash(digest.data(), digest.size(),
                     reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
  return sign_digest(key, digest, trusted_comment);
}

std::string sign_digest(const TestKey& key, std::span<const unsigned char, 64> digest,
                        std::string_view trusted_comment) {
  return signature_file(key, true, bytes(digest.data(), digest.size()), trusted_comment);
}

std::string swap_trusted_comment(std::string_view signature, std::string_view donor) {
  std::string own = unbase64(signature);
  std::string other = unbase64(donor);
  // Nothing is signed again, so the donor's second signature still covers the donor's own file
  // signature and does not match a different one.
  return base64(own.substr(0, after_two_lines(own)) + other.substr(after_two_lines(other)));
}

}  // namespace ostrel::update::testing
