#include "codex_config/operation_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "codex_config/file_names.h"

namespace ostrel::codex_config {

OperationLock::OperationLock(const std::filesystem::path& home) {
  fd_ = ::open((home / lock_file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0)
    return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
}

OperationLock::~OperationLock() {
  if (fd_ >= 0)
    ::close(fd_);
}

}  // namespace ostrel::codex_config
