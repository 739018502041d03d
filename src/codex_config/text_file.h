// Whole-file text reading and writing: the only way the manager touches a file.
//
// Writes are atomic: the text goes to a temporary file in the same folder, created
// with its final mode, flushed to disk and renamed over the target, so a crash leaves
// either the old or the new content. A target that is a symbolic link is written
// through to the file it points at, and the link stays.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fs/atomic_write.h"

namespace ostrel::codex_config {

// Who may read a written file: files that hold the API key are owner-only (0600)
// whenever they are created or replaced; others keep the mode of the file they
// replace, or get 0666 less the umask when new.
using fs::FileAccess;

// The file's text, or nothing when the path cannot be queried (most often: it does
// not exist). Errors: "读取 {path} 失败: {error}".
[[nodiscard]] std::expected<std::optional<std::string>, std::string> read_text(
    const std::filesystem::path& path);

// The same, without the UTF-8 check: for a file whose decoder judges its bytes.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> read_bytes(
    const std::filesystem::path& path);

// Errors: "创建目录 {parent} 失败: {error}", "写入 {path} 失败: {error}".
[[nodiscard]] std::expected<void, std::string> write_text(const std::filesystem::path& path,
                                                          std::string_view text,
                                                          FileAccess access = FileAccess::keep);

}  // namespace ostrel::codex_config
