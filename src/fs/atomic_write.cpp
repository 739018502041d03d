#include "fs/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include "fs/unique_fd.h"

namespace ostrel::fs {
namespace {

constexpr int max_link_hops = 40;
constexpr std::string_view temporary_marker = ".ostrel-";
constexpr std::size_t temporary_digits = 12;

std::string temporary_name(const std::filesystem::path& target) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char digits[] = "0123456789abcdef";
  std::string suffix;
  auto bits = random();
  for (std::size_t i = 0; i < temporary_digits; ++i, bits >>= 4)
    suffix += digits[bits & 0xF];
  std::string name = ".";
  name.append(target.filename().native()).append(temporary_marker).append(suffix);
  return name;
}

// ".{target name}.ostrel-{12 hex digits}", as temporary_name makes them.
bool is_temporary_name(std::string_view name) {
  if (name.size() < 2 + temporary_marker.size() + temporary_digits || name.front() != '.')
    return false;
  std::string_view digits = name.substr(name.size() - temporary_digits);
  name.remove_suffix(temporary_digits);
  return name.ends_with(temporary_marker) &&
         digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Returns 0 or the errno of the step that failed.
int replace(const std::filesystem::path& target, std::string_view bytes, FileAccess access) {
  struct stat existing {};
  bool exists = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  mode_t create_mode = access == FileAccess::owner_only ? 0600 : 0666;

  std::filesystem::path folder = target.parent_path();
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = folder / temporary_name(target);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
    if (fd < 0 && errno != EEXIST)
      return errno;
  }
  if (fd < 0)
    return EEXIST;
  UniqueFd file(fd);

  int failure = 0;
  if (access == FileAccess::owner_only) {
    if (::fchmod(file.get(), 0600) != 0)
      failure = errno;
  } else if (exists) {
    if (::fchmod(file.get(), existing.st_mode & 07777) != 0)
      failure = errno;
  }
  // An in-place rewrite kept the owner; so does the replacement, where we may set it.
  if (failure == 0 && exists && (existing.st_uid != geteuid() || existing.st_gid != getegid())) {
    [[maybe_unused]] int ignored = ::fchown(file.get(), existing.st_uid, existing.st_gid);
  }
  if (failure == 0 && !write_all(file.get(), bytes))
    failure = errno;
  if (failure == 0 && ::fsync(file.get()) != 0)
    failure = errno;
  if (failure == 0 && file.close() != 0)
    failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
    failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    return failure;
  }
  sync_folder(folder);
  return 0;
}

}  // namespace

std::expected<std::filesystem::path, int> link_target(std::filesystem::path path) {
  for (int hop = 0; hop < max_link_hops; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
      return path;
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error)
      return std::unexpected(error.value());
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return std::unexpected(ELOOP);
}

void sync_folder(const std::filesystem::path& folder) {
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
    if (is_temporary_name(path.filename().native()) && ::lstat(path.c_str(), &info) == 0 &&
        S_ISREG(info.st_mode)) {
      ::unlink(path.c_str());
    }
  }
}

std::expected<void, int> write_atomic(const std::filesystem::path& path, std::string_view bytes,
                                      FileAccess access) {
  auto target = link_target(path);
  if (!target)
    return std::unexpected(target.error());
  if (int failure = replace(*target, bytes, access); failure != 0)
    return std::unexpected(failure);
  return {};
}

}  // namespace ostrel::fs
