#include "codex_config/operation_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "codex_config/file_names.h"
#include "codex_config/home.h"
#include "fs/os_error.h"

namespace ostrel::codex_config {

using ostrel::fs::os_error;

namespace {

std::unexpected<Error> refused(const std::filesystem::path& home, int error_number) {
  return std::unexpected(
      Error{Code::lock_failed, path_text(home / lock_file), os_error(error_number)});
}

std::expected<fs::UniqueFd, Error> open_lock_file(const std::filesystem::path& home) {
  const std::filesystem::path path = home / lock_file;
  // No links (another process's file could be locked instead of ours) and no waiting
  // on a FIFO in its place.
  constexpr int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  fs::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | flags, 0600));
  // A lock file that exists locks as well through a read-only descriptor (a home
  // mounted read-only still allows reading, and its operations fail later).
  if (fd.get() < 0 && (errno == EROFS || errno == EACCES)) {
    const int denied = errno;
    fd = fs::UniqueFd(::open(path.c_str(), O_RDONLY | flags));
    // No lock file to fall back on: the home itself cannot be written, and it is the
    // home the user has to look at.
    if (fd.get() < 0 && errno == ENOENT)
      return std::unexpected(Error{Code::home_not_writable, path_text(home), os_error(denied)});
  }
  if (fd.get() < 0)
    return refused(home, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0)
    return refused(home, errno);
  if (!S_ISREG(info.st_mode))
    return std::unexpected(Error{Code::lock_not_a_file, path_text(home / lock_file), {}});
  return fd;
}

}  // namespace

std::expected<OperationLock, Error> OperationLock::acquire(const std::filesystem::path& home) {
  auto fd = open_lock_file(home);
  if (!fd)
    return std::unexpected(fd.error());
  while (::flock(fd->get(), LOCK_EX) != 0) {
    if (errno != EINTR)
      return refused(home, errno);
  }
  return OperationLock(std::move(*fd));
}

std::expected<std::optional<OperationLock>, Error> OperationLock::try_acquire(
    const std::filesystem::path& home) {
  auto fd = open_lock_file(home);
  if (!fd)
    return std::unexpected(fd.error());
  while (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK)
      return std::nullopt;
    if (errno != EINTR)
      return refused(home, errno);
  }
  return OperationLock(std::move(*fd));
}

}  // namespace ostrel::codex_config
