/*
 * Resolves a path through its links, has a PendingFile gather the bytes beside the resolved
 * target, then renames it over that target. Both public writers go through write_through and
 * differ only in whether an expected identity is passed. A failed step returns early, and the
 * PendingFile's destructor then removes the temporary.
 */
#include "fs/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "fs/unique_fd.h"

namespace ostrel::fs {
namespace {

constexpr int max_link_hops = 40;

}  // namespace

// A chain of n links takes n + 1 passes, the last one finding no link, so 39 links resolve and 40
// give ELOOP.
std::expected<std::filesystem::path, int> link_target(std::filesystem::path path) {
  for (int hop = 0; hop < max_link_hops; ++hop) {
    struct stat info {};
    // A failed lstat also ends the walk, so a missing file, or a link to one, yields the path
    // where it would be created.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
      return path;
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error)
      return std::unexpected(error.value());
    // A relative link counts from its own folder: /a/link pointing to b/c becomes /a/b/c.
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return std::unexpected(ELOOP);
}

void sync_folder(const std::filesystem::path& folder) {
  // The parent_path() of a bare file name is empty, which here means the current folder.
  UniqueFd directory(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.valid())
    ::fsync(directory.get());
}

void remove_stale_temporaries(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entry(folder, error);
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    const std::filesystem::path& path = entry->path();
    struct stat info {};
    // Links and folders with a matching name stay: lstat does not follow a link, and S_ISREG then
    // rejects it.
    if (is_pending_file_name(path.filename().native()) && ::lstat(path.c_str(), &info) == 0 &&
        S_ISREG(info.st_mode)) {
      ::unlink(path.c_str());
    }
  }
}

namespace {

std::expected<void, int> write_through(const std::filesystem::path& path, std::string_view bytes,
                                       FileAccess access, const FileIdentity* expected) {
  auto target = link_target(path);
  if (!target)
    return std::unexpected(target.error());
  auto file = PendingFile::create(*target, access);
  if (!file)
    return std::unexpected(file.error());
  if (auto appended = file->append(bytes); !appended)
    return appended;
  if (auto replaced = file->replace(expected); !replaced)
    return std::unexpected(replaced.error().error);
  return {};
}

}  // namespace

std::expected<void, int> write_atomic(const std::filesystem::path& path, std::string_view bytes,
                                      FileAccess access) {
  return write_through(path, bytes, access, nullptr);
}

std::expected<void, int> write_atomic_if_unchanged(const std::filesystem::path& path,
                                                   std::string_view bytes, FileAccess access,
                                                   const FileIdentity& expected) {
  return write_through(path, bytes, access, &expected);
}

}  // namespace ostrel::fs
