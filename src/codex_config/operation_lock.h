// Keeps apply, install and clear from running at the same time in two processes (the
// desktop app and a script, say): an advisory lock on "ostrel.lock" in the Codex home,
// held for the whole operation.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include "codex_config/error.h"
#include "fs/unique_fd.h"

namespace ostrel::codex_config {

class OperationLock {
 public:
  // Waits until no other process holds the lock. A lock that cannot be taken (a
  // folder, a link or another kind of file in its place, a file system without
  // locks) refuses the operation: running unlocked could let a racing operation
  // record our own files as the user's backup.
  [[nodiscard]] static std::expected<OperationLock, Error> acquire(
      const std::filesystem::path& home);

  // The same without waiting: nothing while another operation holds the lock (for a
  // reader that would rather look again later than see an operation half done).
  [[nodiscard]] static std::expected<std::optional<OperationLock>, Error> try_acquire(
      const std::filesystem::path& home);

 private:
  explicit OperationLock(fs::UniqueFd fd) : fd_(std::move(fd)) {}
  fs::UniqueFd fd_;
};

}  // namespace ostrel::codex_config
