/*
 * Turns a stat result into a comparable identity, either from a struct the caller already holds or
 * by a stat of the path.
 */
#include "fs/file_identity.h"

#include <cerrno>

namespace ostrel::fs {
namespace {

std::int64_t nanoseconds(const struct timespec& time) {
  // 2 s and 5 ns give 2,000,000,005.
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

FileIdentity identity_of(const struct stat& info) {
#ifdef __APPLE__
  const struct timespec& modified = info.st_mtimespec;
  const struct timespec& changed = info.st_ctimespec;
#else
  const struct timespec& modified = info.st_mtim;
  const struct timespec& changed = info.st_ctim;
#endif
  return FileIdentity{.present = true,
                      .device = static_cast<std::uint64_t>(info.st_dev),
                      .inode = static_cast<std::uint64_t>(info.st_ino),
                      .size = static_cast<std::int64_t>(info.st_size),
                      .modified_ns = nanoseconds(modified),
                      .changed_ns = nanoseconds(changed)};
}

std::expected<FileIdentity, int> identity_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0)
    return identity_of(info);
  // Only ENOENT counts as absence and gives the identity with present false. Others, such as
  // EACCES, are failures, so a file that can't be looked at isn't taken for a missing one.
  if (errno == ENOENT)
    return FileIdentity{};
  return std::unexpected(errno);
}

}  // namespace ostrel::fs
