// What must hold of an unpacked macOS update before it replaces the running bundle: the
// old bundle is renamed away first, so a bundle the system would refuse to start (another
// application, code for the other processor, a broken signature) must be found out while
// the old one is still in place.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/error.h"

namespace ostrel::update {

// Checks a bundle's code signature; on macOS `codesign --verify --strict`.
using SignatureCheck =
    std::function<std::expected<void, Error>(const std::filesystem::path& bundle)>;

// The system's check of a bundle's signature. Only macOS has one: elsewhere every
// bundle is refused.
[[nodiscard]] std::expected<void, Error> system_signature_check(
    const std::filesystem::path& bundle);

struct BundleExpectation {
  std::string identifier;  // CFBundleIdentifier
  std::string arch;        // the feed's name of the processor: "aarch64" or "x86_64"
  SignatureCheck verify_signature = system_signature_check;
};

// The Mach-O CPU types a file starting with `head` holds code for, thin or universal;
// none when it is not a Mach-O executable.
[[nodiscard]] std::vector<std::uint32_t> macho_cpu_types(std::string_view head);

// The Mach-O CPU type of the feed's processor name.
[[nodiscard]] std::optional<std::uint32_t> cpu_type_of(std::string_view arch);

// The text of `key`'s <string> in an XML property list's top dictionary.
[[nodiscard]] std::optional<std::string> plist_string(std::string_view plist, std::string_view key);

// The bundle says it is the expected application (Contents/Info.plist), its executable
// (CFBundleExecutable under Contents/MacOS) runs on the expected processor, and its
// signature holds. The error says which did not.
[[nodiscard]] std::expected<void, Error> check_bundle(const std::filesystem::path& bundle,
                                                      const BundleExpectation& expected);

}  // namespace ostrel::update
