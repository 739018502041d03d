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
#include <variant>

#include "fs/atomic_write.h"
#include "fs/file_identity.h"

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

// A file as read, with the identity of what was read (not present: no file), so
// that a later write can tell whether it would replace something it never saw.
struct ReadFile {
  std::optional<std::string> bytes;
  fs::FileIdentity identity;
};
[[nodiscard]] std::expected<ReadFile, std::string> read_file(const std::filesystem::path& path);

// Errors: "创建目录 {parent} 失败: {error}", "写入 {path} 失败: {error}".
[[nodiscard]] std::expected<void, std::string> write_text(const std::filesystem::path& path,
                                                          std::string_view text,
                                                          FileAccess access = FileAccess::keep);

// What a checked write found: the file was no longer the one read (someone else wrote
// it since); nothing was changed.
struct ChangedSinceRead {};

// Writes `text` (or, for none, removes the file) only while the file is still
// `read`. Errors as write_text's, and for a removal "删除 {path} 失败: {error}".
[[nodiscard]] std::expected<void, std::variant<ChangedSinceRead, std::string>> replace_text(
    const std::filesystem::path& path, const std::optional<std::string>& text,
    const fs::FileIdentity& read, FileAccess access);

}  // namespace ostrel::codex_config
