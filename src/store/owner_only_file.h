// The shell's whole-file writes (the key-value store, the tray glyph): atomic and
// owner-only, with the failure as a ready-to-show text.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "store/error.h"

namespace ostrel::store {

// Writes `text` to `path` with mode 0600. A target that is a symbolic link is
// written through to the file it points at.
[[nodiscard]] std::expected<void, Error> write_file_atomic(const std::filesystem::path& path,
                                                           std::string_view text);

}  // namespace ostrel::store
