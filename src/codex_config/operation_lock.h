// Keeps apply, install and clear from running at the same time in two processes (the
// desktop app and a script, say): an advisory lock on "ostrel.lock" in the Codex home,
// held for the whole operation.
#pragma once

#include <filesystem>

namespace ostrel::codex_config {

class OperationLock {
 public:
  // Waits until no other process holds the lock. A home in which the lock file
  // cannot be created is one in which the operation cannot write either, so it runs
  // unlocked there and fails with its own message.
  explicit OperationLock(const std::filesystem::path& home);
  OperationLock(const OperationLock&) = delete;
  OperationLock& operator=(const OperationLock&) = delete;
  ~OperationLock();

 private:
  int fd_ = -1;
};

}  // namespace ostrel::codex_config
