// The write engine under every whole-file replacement: a new file beside the one it
// will replace, written, then given its final mode and owner, flushed and renamed
// over the target, so the target holds either its old or its new content. Until the
// rename it is private to the user (created 0600) unless it replaces no file and
// keeps the default mode; it is removed unless it took the target's place.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>

#include "fs/file_identity.h"
#include "fs/unique_fd.h"

namespace ostrel::fs {

// Who may read the written file. `owner_only` (0600) is for files that hold a
// secret; `keep` keeps the mode and owner of the file replaced, or gives a new file
// 0666 less the umask.
enum class FileAccess { keep, owner_only };

// Whether a name is one a pending file was given: ".{target name}.ostrel-{12 hex digits}".
[[nodiscard]] bool is_pending_file_name(std::string_view name);

class PendingFile {
 public:
  // Why replace() failed: the errno, and whether it was the rename (the new file was
  // complete) or an earlier step. ESTALE: the target was no longer the expected file.
  struct Failure {
    int error = 0;
    bool renaming = false;
  };

  // A fresh, empty file, open for reading and writing, in the folder of `target`
  // (which is replaced as it is named: resolve links first). Fails with the errno.
  [[nodiscard]] static std::expected<PendingFile, int> create(std::filesystem::path target,
                                                              FileAccess access);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] int fd() const { return fd_.get(); }

  // Adds `bytes` at the end. Fails with the errno.
  [[nodiscard]] std::expected<void, int> append(std::string_view bytes);

  // Gives the file its final mode (and the replaced file's owner, where we may set
  // it), flushes and closes it, renames it over the target and makes the rename
  // durable. On failure the target is untouched. With `expected`, the target must
  // still be that file (or, not present, still be missing) just before the rename:
  // a write of someone else's since we read it is never overwritten unseen.
  [[nodiscard]] std::expected<void, Failure> replace(const FileIdentity* expected = nullptr);

 private:
  PendingFile(std::filesystem::path target, std::filesystem::path path, int fd, FileAccess access)
      : target_(std::move(target)), path_(std::move(path)), fd_(fd), access_(access) {}

  std::filesystem::path target_;
  std::filesystem::path path_;
  UniqueFd fd_;
  FileAccess access_;
  bool placed_ = false;
};

// Tests only: runs just before a checked replacement looks at its target, so that a
// test can be the other writer that lands between an operation's read and its write.
[[nodiscard]] std::function<void(const std::filesystem::path& target)>&
before_checked_replace_hook();

}  // namespace ostrel::fs
