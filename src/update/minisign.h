// Minisign signatures: the public key and signature files of the minisign tool,
// each passed around as the base64 text of the whole file (as the update feed and
// the build setting carry them). Both the legacy algorithm (Ed25519 over the file)
// and the prehashed one (Ed25519 over the file's BLAKE2b-512 hash) are accepted.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "update/error.h"

namespace ostrel::update {

struct PublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

struct Signature {
  bool prehashed = false;
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<unsigned char, 64> global_signature{};
};

// `base64_file` is the base64 text of a minisign public-key file.
[[nodiscard]] std::expected<PublicKey, Error> parse_public_key(std::string_view base64_file);

// `base64_file` is the base64 text of a minisign signature (.minisig / .sig) file.
[[nodiscard]] std::expected<Signature, Error> parse_signature(std::string_view base64_file);

// Checks the signature of the whole file open at `fd` (read from its start; the file
// offset is neither used nor moved) and of the trusted comment; gives the trusted
// comment. A prehashed signature is checked as the file is read in pieces. A legacy
// one signs the file itself, which is then mapped read-only to be checked in one go:
// the kernel pages it in from disk, nothing is copied onto the heap.
[[nodiscard]] std::expected<std::string, Error> verify_file(const PublicKey& key,
                                                            const Signature& sig, int fd);

// The value of a "name:value" field of a trusted comment whose fields are separated
// by tabs (e.g. "timestamp:1700000000\tfile:ostrel\tversion:0.1.6"), or empty.
[[nodiscard]] std::string trusted_comment_field(std::string_view comment, std::string_view name);

}  // namespace ostrel::update
