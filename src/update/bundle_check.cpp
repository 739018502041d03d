/*
 * Decides whether an unpacked bundle may be used, by looking at its Info.plist, its executable's
 * Mach-O header and its code signature, in that order. check_bundle drives the rest: plist_string
 * yields the identifier and the executable's name, that name leads to the file whose first bytes
 * go to macho_cpu_types, and the types found are compared with the one cpu_type_of gives for the
 * wanted processor. The first step that fails returns its own error, so the signature check, which
 * may start a program, runs only on a bundle that passed the others.
 */
#include "update/bundle_check.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

#include "fs/program_runner.h"

namespace ostrel::update {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kCpuArm64 = 0x0100000c;
constexpr std::uint32_t kCpuX86_64 = 0x01000007;
// A universal header lists one entry per architecture; Java class files share its magic
// number and carry their version (45 and up) where the count is.
constexpr std::uint32_t kMaxFatArchs = 16;

// There is no bounds check: the caller makes sure that `at + 4` bytes exist. The bytes 01 00 00 07
// give 0x01000007; the cast to unsigned char keeps a byte of 0x80 or more from being sign-extended
// over the higher bits.
std::uint32_t big_endian(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::uint32_t little_endian(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  // The test runs before the decrement, so `i` takes the values 3, 2, 1, 0 and the unsigned index
  // never wraps inside the body. The bytes 07 00 00 01 give 0x01000007.
  for (std::size_t i = 4; i-- > 0;)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::string unescape_xml(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, char>, 5> entities{
      {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}}};
  std::string out;
  // One pass, and replaced text is not scanned again: "&amp;lt;" becomes "&lt;", not "<". Numeric
  // references and unknown entities are copied unchanged.
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [entity, c] : entities) {
      if (text.substr(i).starts_with(entity)) {
        out += c;
        i += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced)
      out += text[i++];
  }
  return out;
}

std::optional<std::string> read_head(const fs::path& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string head(limit, '\0');
  // A file shorter than `limit` puts the stream in a failed state but still delivers its bytes, so
  // the length comes from gcount and not from the stream's state. An empty file gives an empty
  // string; only a file that can't be opened gives nullopt.
  in.read(head.data(), static_cast<std::streamsize>(limit));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

std::unexpected<Error> refused(Errc code, std::string subject = {}, std::string detail = {}) {
  return std::unexpected(Error{code, std::move(subject), std::move(detail)});
}

}  // namespace

std::expected<void, Error> system_signature_check(const fs::path& bundle) {
#if defined(__APPLE__)
  const auto verify = ostrel::fs::run_program({"/usr/bin/codesign",
                                               {"--verify", "--strict", bundle.string()},
                                               ostrel::fs::Streams::capture,
                                               std::nullopt});
  // A check that could not be run is kept apart from one that ran and rejected the bundle, so the
  // two reach the user as different errors.
  if (!verify)
    return refused(Errc::bundle_signature_unchecked, {}, verify.error().detail);
  if (!verify->succeeded())
    return refused(Errc::bundle_signature_invalid, {}, verify->err);
  return {};
#else
  return refused(Errc::bundle_signature_unsupported, bundle.filename().string());
#endif
}

std::vector<std::uint32_t> macho_cpu_types(std::string_view head) {
  if (head.size() < 8)
    return {};
  // The magic is read big-endian whatever the file's own order, so a little-endian 64-bit file,
  // which starts with the bytes cf fa ed fe, shows up here as 0xcffaedfe.
  const std::uint32_t magic = big_endian(head, 0);
  // Thin files are in the processor's byte order, little-endian on both of ours.
  if (magic == 0xcffaedfe || magic == 0xcefaedfe)
    return {little_endian(head, 4)};
  const bool fat = magic == 0xcafebabe;
  const bool fat64 = magic == 0xcafebabf;
  if (!fat && !fat64)
    return {};
  const std::uint32_t count = big_endian(head, 4);
  // The CPU type is the first field of both entry layouts; only the stride differs.
  const std::size_t entry = fat64 ? 32 : 20;
  // Capping the count first keeps the product small, and the size test covers each read in the
  // loop below. Two 20-byte entries need 8 + 2 * 20 = 48 bytes; a shorter head yields no types at
  // all, not a partial list.
  if (count == 0 || count > kMaxFatArchs || head.size() < 8 + count * entry)
    return {};
  std::vector<std::uint32_t> types;
  for (std::uint32_t i = 0; i < count; ++i)
    types.push_back(big_endian(head, 8 + i * entry));
  return types;
}

// The names must match exactly. An unknown one gives nullopt, which check_bundle reports as a
// wrong architecture.
std::optional<std::uint32_t> cpu_type_of(std::string_view arch) {
  if (arch == "aarch64")
    return kCpuArm64;
  if (arch == "x86_64")
    return kCpuX86_64;
  return std::nullopt;
}

// Walks the tags without building a tree, tracking only the dictionary depth and whether the
// wanted key was the last one seen. In a top dictionary holding key A, string x, key B, string y,
// a search for B clears `matched` at A, skips x, sets it at B and returns y. Malformed or cut-off
// text ends in nullopt.
std::optional<std::string> plist_string(std::string_view plist, std::string_view key) {
  int depth = 0;
  bool matched = false;  // the last key at the top level was `key`
  for (std::size_t at = plist.find('<'); at != std::string_view::npos;
       at = plist.find('<', at + 1)) {
    const std::size_t end = plist.find('>', at);
    if (end == std::string_view::npos)
      return std::nullopt;
    const std::string_view tag = plist.substr(at + 1, end - at - 1);
    if (tag.starts_with('?') || tag.starts_with('!'))
      continue;
    if (tag == "dict") {
      ++depth;
      matched = false;
    } else if (tag == "/dict") {
      // The top dictionary has closed without a match, so whatever follows it is ignored.
      if (--depth == 0)
        return std::nullopt;
    } else if (depth == 1 && (tag == "key" || tag == "string")) {
      const std::string close = "</" + std::string(tag) + ">";
      const std::size_t stop = plist.find(close, end + 1);
      if (stop == std::string_view::npos)
        return std::nullopt;
      const std::string text = unescape_xml(plist.substr(end + 1, stop - end - 1));
      if (tag == "string" && matched)
        return text;
      // A string that was not wanted clears the flag as well, so a match holds only for the value
      // directly after its key.
      matched = tag == "key" && text == key;
      // Continuing from the closing tag's "<" makes the next search start behind it, so "</key>"
      // and "</string>" are not visited as tags of their own.
      at = stop;
    } else if (depth == 1 && !tag.starts_with('/')) {
      // The key's value is of another type, such as an array or <true/>. Arrays don't change
      // `depth`, so without this reset the first string inside one would be returned as the key's
      // text.
      matched = false;
    }
  }
  return std::nullopt;
}

std::expected<void, Error> check_bundle(const fs::path& bundle, const BundleExpectation& expected) {
  std::ifstream in(bundle / "Contents" / "Info.plist", std::ios::binary);
  if (!in)
    return refused(Errc::bundle_no_info_plist);
  const std::string plist{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto identifier = plist_string(plist, "CFBundleIdentifier");
  if (!identifier)
    return refused(Errc::bundle_no_identifier, expected.identifier);
  if (*identifier != expected.identifier)
    return refused(Errc::bundle_wrong_identifier, expected.identifier, *identifier);
  const auto name = plist_string(plist, "CFBundleExecutable");
  // The name has to be a single path component, so that the path built from it names an entry
  // directly inside Contents/MacOS.
  if (!name || name->empty() || name->find('/') != std::string::npos || *name == "." ||
      *name == "..")
    return refused(Errc::bundle_no_executable_name);
  const fs::path executable = bundle / "Contents" / "MacOS" / *name;
  std::error_code ec;
  // symlink_status does not follow links, so a symbolic link is refused even when it points at a
  // regular file. A failed lookup isn't a regular file either and ends in the same error.
  if (!fs::is_regular_file(fs::symlink_status(executable, ec)))
    return refused(Errc::bundle_executable_missing, *name);
  // 8 + 16 * 32 = 520 bytes, enough for the largest header macho_cpu_types accepts.
  const auto head = read_head(executable, 8 + kMaxFatArchs * 32);
  // An executable that can't be read gives an empty list and is therefore reported as a wrong
  // architecture.
  const auto types = head ? macho_cpu_types(*head) : std::vector<std::uint32_t>{};
  const auto wanted = cpu_type_of(expected.arch);
  if (!wanted || std::ranges::find(types, *wanted) == types.end())
    return refused(Errc::bundle_wrong_arch, expected.arch);
  return expected.verify_signature(bundle);
}

}  // namespace ostrel::update
