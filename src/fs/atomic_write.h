// Whole-file writes that a crash cannot tear, shared by every module that replaces
// a user's or our own file: the bytes go to a pending file in the same folder
// (fs/pending_file.h), flushed and renamed over the target, so a crash leaves
// either the old or the new content. A target that is a symbolic link is written
// through to the file it points at, and the link stays.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "fs/pending_file.h"

namespace ostrel::fs {

// The file a write to `path` lands in: `path` itself, or the end of its chain of
// symbolic links. Fails with the errno (ELOOP for a cycle).
[[nodiscard]] std::expected<std::filesystem::path, int> link_target(std::filesystem::path path);

// Replaces the file at `path` (through links) with `bytes`. Fails with the errno of
// the step that failed; the target is then untouched and no temporary file is left.
[[nodiscard]] std::expected<void, int> write_atomic(const std::filesystem::path& path,
                                                    std::string_view bytes,
                                                    FileAccess access = FileAccess::keep);

// The same, only while the file at `path` is still `expected` (see
// PendingFile::replace). Fails with ESTALE when it is not; the target is then untouched.
[[nodiscard]] std::expected<void, int> write_atomic_if_unchanged(const std::filesystem::path& path,
                                                                 std::string_view bytes,
                                                                 FileAccess access,
                                                                 const FileIdentity& expected);

// Makes a rename in `folder` durable. A failure cannot undo the rename, so there is
// nothing to report.
void sync_folder(const std::filesystem::path& folder);

// Removes from `folder` the temporary files of writes whose process died before the
// rename (they may hold a secret). Only for callers that know no write into `folder`
// is under way, such as one that holds the folder's operation lock.
void remove_stale_temporaries(const std::filesystem::path& folder);

}  // namespace ostrel::fs
