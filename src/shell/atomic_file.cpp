/*
 * Replaces a file's content by filling a temporary file beside the target and renaming it. A
 * failure once the temporary file exists removes it, and the message names the caller's path, not
 * the temporary one.
 */
#include "shell/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace ostrel::shell {
namespace fs = std::filesystem;

namespace {

std::string failure(const fs::path& path, int err) {
  return "无法写入 " + path.string() + "：" + std::strerror(err);
}

// The file a write lands in: the end of a chain of symbolic links.
fs::path write_target(const fs::path& path) {
  std::error_code ec;
  // A rename over a link would replace the link itself, so the link is resolved first.
  if (!fs::is_symlink(fs::symlink_status(path, ec)))
    return path;
  fs::path resolved = fs::weakly_canonical(path, ec);
  return ec ? path : resolved;
}

}  // namespace

std::expected<void, std::string> write_file_atomic(const fs::path& path, std::string_view text) {
  const fs::path target = write_target(path);
  // Appended piecewise: g++ 12 at -O3 misreports `"." + name` as an overlapping copy.
  std::string temp_name(".");
  temp_name.append(target.filename().string()).append(".XXXXXX");
  std::string temp = (target.parent_path() / temp_name).string();
  // mkstemp creates the file with mode 0600.
  int fd = ::mkstemp(temp.data());
  if (fd < 0)
    return std::unexpected(failure(path, errno));

  // The error arrives by value, so close and unlink cannot overwrite the errno being reported.
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(failure(path, err));
  };
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return fail(errno);
    }
    // A write may be short: if 4 of 10 bytes are taken, the next call starts at byte 4 with 6
    // left.
    data += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0)
    return fail(errno);
  // The descriptor is given up even when close fails, so this path must not go through fail, which
  // closes it again.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(failure(path, err));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(failure(path, err));
  }
  return {};
}

}  // namespace ostrel::shell
