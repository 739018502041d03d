// Whole files read and written as text, the way every module that keeps a file of its
// own or the user's touches it. Writes go through write_atomic (fs/atomic_write.h): a
// crash leaves either the old or the new content, and a symbolic link stays a link.
// Failures are fs Errors naming the path; their text is fs/messages.h's.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fs/error.h"
#include "fs/file_identity.h"
#include "fs/pending_file.h"

namespace ostrel::fs {

// The path as text for people and for files: invalid UTF-8 shows as U+FFFD.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

// A file as read, with the identity of what was read (not present: no file), so
// that a later write can tell whether it would replace something it never saw.
struct ReadFile {
  std::optional<std::string> bytes;
  FileIdentity identity;
};

// Nothing only for a missing file: one that could not be looked at, or a link to
// nothing, is an error.
[[nodiscard]] std::expected<ReadFile, Error> read_file(const std::filesystem::path& path);

// The file's bytes, or nothing when it does not exist: for a file whose decoder judges them.
[[nodiscard]] std::expected<std::optional<std::string>, Error> read_bytes(
    const std::filesystem::path& path);

// The same, refusing bytes that are not UTF-8 (not_utf8).
[[nodiscard]] std::expected<std::optional<std::string>, Error> read_text(
    const std::filesystem::path& path);

// Creates `folder` with every missing ancestor; an existing folder is success.
[[nodiscard]] std::expected<void, Error> create_directories(const std::filesystem::path& folder);

// Replaces the file with `text`, creating its folders first.
[[nodiscard]] std::expected<void, Error> write_text(const std::filesystem::path& path,
                                                    std::string_view text,
                                                    FileAccess access = FileAccess::keep);

// Writes `text` (or, for none, removes the file) only while the file is still `read`;
// changed_since_read when it is not, and then nothing was changed.
[[nodiscard]] std::expected<void, Error> replace_text(const std::filesystem::path& path,
                                                      const std::optional<std::string>& text,
                                                      const FileIdentity& read, FileAccess access);

// Unlinks without looking first: a look that fails would pass for "no file" and leave
// the file while reporting it gone. A missing file is success.
[[nodiscard]] std::expected<void, Error> remove_if_present(const std::filesystem::path& path);

}  // namespace ostrel::fs
