// A new file beside the one an update replaces. The download is written into it and
// checked there; only then is it renamed over the old file, so the old one stays whole
// until the new one is complete and verified. It is private to the user (0600) until
// it takes the old file's place, and it is removed on every failure. A pending file
// of the floor's write engine, with the update's failures.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "fs/pending_file.h"
#include "update/error.h"

namespace ostrel::update {

class StagedFile {
 public:
  // A fresh file beside `target` (a file replaced by replace(), or a bundle whose
  // folder receives it).
  [[nodiscard]] static std::expected<StagedFile, Error> create(const std::filesystem::path& target);

  [[nodiscard]] const std::filesystem::path& path() const { return file_.path(); }
  [[nodiscard]] int fd() const { return file_.fd(); }
  [[nodiscard]] std::uint64_t size() const { return size_; }

  // Adds `bytes` at the end; fails with download_unwritable.
  [[nodiscard]] std::expected<void, Error> append(std::string_view bytes);

  // Gives the file the mode and owner of the regular file `target` it was created
  // beside, flushes it and renames it over `target`. Fails with install_target_missing,
  // install_replace_failed or install_unwritable; `target` is then untouched.
  [[nodiscard]] std::expected<void, Error> replace();

 private:
  StagedFile(std::filesystem::path target, ostrel::fs::PendingFile file)
      : target_(std::move(target)), file_(std::move(file)) {}

  std::filesystem::path target_;
  ostrel::fs::PendingFile file_;
  std::uint64_t size_ = 0;
};

}  // namespace ostrel::update
