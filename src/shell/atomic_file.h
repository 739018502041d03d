// Whole-file writes that a crash cannot tear: a temporary file in the same
// folder, created with its final mode, flushed, then renamed over the target.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ostrel::shell {

// Writes `text` to `path` with mode 0600. A target that is a symbolic link is
// written through to the file it points at. The error is ready to show.
[[nodiscard]] std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                                 std::string_view text);

}  // namespace ostrel::shell
