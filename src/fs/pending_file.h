// The write engine under every whole-file replacement: a new file beside the one it
// will replace, written, then given its final mode and owner, flushed and renamed
// over the target, so the target holds either its old or its new content. Until the
// rename it is private to the user (created 0600) unless it replaces no file and
// keeps the default mode; it is removed unless it took the target's place.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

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
  // complete) or an earlier step.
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
  // durable. On failure the target is untouched.
  [[nodiscard]] std::expected<void, Failure> replace();

 private:
  PendingFile(std::filesystem::path target, std::filesystem::path path, int fd, FileAccess access)
      : target_(std::move(target)), path_(std::move(path)), fd_(fd), access_(access) {}

  std::filesystem::path target_;
  std::filesystem::path path_;
  UniqueFd fd_;
  FileAccess access_;
  bool placed_ = false;
};

}  // namespace ostrel::fs
