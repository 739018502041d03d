// The shell's whole-file writes (the key-value store, the tray glyph): atomic and
// owner-only, with the failure as a ready-to-show text.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ostrel::store {

// Writes `text` to `path` with mode 0600. A target that is a symbolic link is
// written through to the file it points at. The error is ready to show.
[[nodiscard]] std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                                 std::string_view text);

}  // namespace ostrel::store
