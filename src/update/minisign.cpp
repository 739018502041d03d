/*
 * Parses minisign public keys and signatures into fixed-size arrays and checks a file against them
 * with libsodium. The two parsers judge only the form of their input; verify_file does the
 * cryptographic work. It compares key ids, then checks the signature of the file, then the global
 * signature that covers the trusted comment. Only after all three does it return the comment,
 * whose fields trusted_comment_field can then pick out.
 */
#include "update/minisign.h"

#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "fs/os_error.h"

namespace ostrel::update {

namespace {

// The closing blank is part of both prefixes, so a comment line without it is refused.
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// sodium_init gives 0 on first success, 1 when already initialised and -1 on failure. The static
// runs it once even with several threads, and a failure is remembered for the life of the process.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<unsigned char>> base64_decode(std::string_view text) {
  // Four characters make three bytes, and the extra 3 covers what the division drops. A text of 56
  // characters gets 56 / 4 * 3 + 3 = 45 bytes of room for its 42.
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // Blanks and line ends are skipped. When given an end pointer, libsodium stops at a foreign
  // character without reporting failure, so the end must be compared with the end of the text to
  // refuse trailing rubbish.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

// The file's lines, without line ends ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
  // The lines are views into the text, so the decoded buffer must outlive them. A final line end
  // adds no empty line: "a\n" gives one line, "a\n\n" gives two.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto pos = text.find('\n');
    auto line = text.substr(0, pos);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.push_back(line);
    if (pos == std::string_view::npos)
      break;
    text.remove_prefix(pos + 1);
  }
  return lines;
}

std::string hex_id(const std::array<unsigned char, 8>& id) {
  // minisign prints the key id as the little-endian number it stores.
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // Walks from the last byte to the first: bytes 01 02 03 04 05 06 07 08 give "0807060504030201".
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    out += digits[*it >> 4];
    out += digits[*it & 15];
  }
  return out;
}

// Whether the file's BLAKE2b-512 hash carries the signature; fails with the errno of a read.
std::expected<bool, int> verify_prehashed(const PublicKey& key, const Signature& sig, int fd) {
  crypto_generichash_state state;
  // No key and the largest output size, 64 bytes, make this plain BLAKE2b-512; another size would
  // give a different digest and no signature would match.
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<unsigned char> buffer(256 * 1024);
  for (off_t offset = 0;;) {
    // Reads at an explicit offset. A short read is fine because the offset grows by what was read,
    // and an interrupted call is repeated at the same place.
    ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return std::unexpected(errno);
    if (n == 0)
      break;
    crypto_generichash_update(&state, buffer.data(), static_cast<std::size_t>(n));
    offset += n;
  }
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  // The signed message is the 64-byte digest itself, not the file.
  return crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(),
                                     key.key.data()) == 0;
}

// Whether the file itself carries the signature; fails with the errno of fstat or mmap.
std::expected<bool, int> verify_legacy(const PublicKey& key, const Signature& sig, int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0)
    return std::unexpected(errno);
  auto size = static_cast<std::size_t>(info.st_size);
  // mmap refuses a length of zero, so an empty file is checked as an empty message with a valid
  // pointer.
  if (size == 0) {
    static const unsigned char nothing = 0;
    return crypto_sign_verify_detached(sig.signature.data(), &nothing, 0, key.key.data()) == 0;
  }
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED)
    return std::unexpected(errno);
  // The check needs the whole message in one contiguous piece, and the mapping must stay until it
  // is done.
  bool good =
      crypto_sign_verify_detached(sig.signature.data(), static_cast<const unsigned char*>(mapped),
                                  size, key.key.data()) == 0;
  ::munmap(mapped, size);
  return good;
}

}  // namespace

std::expected<PublicKey, Error> parse_public_key(std::string_view base64_file) {
  auto fail = [] { return std::unexpected(Error{Errc::public_key_invalid, {}, {}}); };
  auto file = base64_decode(base64_file);
  if (!file)
    return fail();
  auto lines =
      lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  // The comment line is optional in a key given alone; the key line is the last non-empty one.
  while (!lines.empty() && lines.back().empty())
    lines.pop_back();
  if (lines.empty() || lines.size() > 2 ||
      (lines.size() == 2 && !lines[0].starts_with(kUntrusted))) {
    return fail();
  }
  auto raw = base64_decode(lines.back());
  // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key. The size is checked
  // first, which keeps the indexing and the copies below in range.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    return fail();
  PublicKey key;
  std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw->begin() + 10, 32, key.key.begin());
  return key;
}

std::expected<Signature, Error> parse_signature(std::string_view base64_file) {
  auto fail = [](Errc code) { return std::unexpected(Error{code, {}, {}}); };
  auto file = base64_decode(base64_file);
  if (!file)
    return fail(Errc::signature_not_base64);
  auto lines =
      lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  while (!lines.empty() && lines.back().empty())
    lines.pop_back();
  // The order is fixed: untrusted comment, signature, trusted comment, global signature.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return fail(Errc::signature_malformed);
  }
  auto raw = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  // The signature line holds 2 + 8 + 64 = 74 bytes, the global signature 64 with no prefix.
  if (!raw || raw->size() != 74 || !global || global->size() != 64)
    return fail(Errc::signature_malformed);

  Signature sig;
  std::string_view algorithm(reinterpret_cast<const char*>(raw->data()), 2);
  // Only the case of the second letter tells the two algorithms apart: "ED" signs the hash, "Ed"
  // the file.
  if (algorithm == "ED") {
    sig.prehashed = true;
  } else if (algorithm != "Ed") {
    return fail(Errc::signature_algorithm_unsupported);
  }
  std::copy_n(raw->begin() + 2, 8, sig.key_id.begin());
  std::copy_n(raw->begin() + 10, 64, sig.signature.begin());
  // These bytes are signed, so they are kept exactly, apart from the prefix and the line end.
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::copy_n(global->begin(), 64, sig.global_signature.begin());
  return sig;
}

std::expected<std::string, Error> verify_file(const PublicKey& key, const Signature& sig, int fd) {
  auto fail = [](Errc code, std::string subject = {}, std::string detail = {}) {
    return std::unexpected(Error{code, std::move(subject), std::move(detail)});
  };
  if (!sodium_ready())
    return fail(Errc::signature_library_failed);
  // Compared before the file is read, so a signature made with another key is reported as such and
  // not as a damaged file.
  if (sig.key_id != key.key_id)
    return fail(Errc::signature_key_mismatch, hex_id(sig.key_id), hex_id(key.key_id));

  auto checked = sig.prehashed ? verify_prehashed(key, sig, fd) : verify_legacy(key, sig, fd);
  // The outer result tells whether the file could be read, the inner one whether the signature
  // matched.
  if (!checked)
    return fail(Errc::download_unreadable, {}, ostrel::fs::os_error(checked.error()));
  if (!*checked)
    return fail(Errc::signature_invalid);

  // The global signature covers the 64 signature bytes followed by the comment. This ties the
  // comment to this file, so one taken from another signature fails even if the same key made it.
  std::vector<unsigned char> signed_comment(sig.signature.begin(), sig.signature.end());
  signed_comment.insert(signed_comment.end(), sig.trusted_comment.begin(),
                        sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), signed_comment.data(),
                                  signed_comment.size(), key.key.data()) != 0) {
    return fail(Errc::trusted_comment_invalid);
  }
  return sig.trusted_comment;
}

std::string trusted_comment_field(std::string_view comment, std::string_view name) {
  while (true) {
    auto tab = comment.find('\t');
    auto field = comment.substr(0, tab);
    // The colon must follow the full name, so "file" does not match "filename:x". The size test
    // keeps the index in range. The first match wins, and an empty value looks the same as a
    // missing field.
    if (field.size() > name.size() && field.starts_with(name) && field[name.size()] == ':') {
      return std::string(field.substr(name.size() + 1));
    }
    if (tab == std::string_view::npos)
      return {};
    comment.remove_prefix(tab + 1);
  }
}

}  // namespace ostrel::update
