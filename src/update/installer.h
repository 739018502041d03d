// Putting a verified update in place. Nothing here checks signatures: callers pass
// only content that has been verified.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace ostrel::update {

// What an update replaces. Linux ("linux"): the AppImage file when the program runs
// from one (`appimage` is the AppImage runtime's APPIMAGE variable, empty otherwise),
// else the running executable. macOS ("darwin"): the ".app" bundle holding the executable.
[[nodiscard]] std::expected<std::filesystem::path, std::string> install_location(
    std::string_view target, const std::filesystem::path& executable, std::string_view appimage);

// Replaces `file` (through a symbolic link, the file it points at) with `content`:
// a new file beside it with the old file's mode, flushed, then renamed over it, so
// the old program stays whole until the new one is complete.
[[nodiscard]] std::expected<void, std::string> replace_file(const std::filesystem::path& file,
                                                            std::span<const unsigned char> content);

// Replaces the bundle directory `app` with the single ".app" directory of the gzip
// compressed tar archive `archive` (unpacked beside it by the system's tar first).
[[nodiscard]] std::expected<void, std::string> replace_app_bundle(
    const std::filesystem::path& app, std::span<const unsigned char> archive);

}  // namespace ostrel::update
