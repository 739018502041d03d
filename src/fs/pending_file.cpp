/*
 * Writes new content to a randomly named file in the target's folder and renames it into place.
 * create opens it, append fills it, and replace sets the mode, flushes, closes, optionally checks
 * the target's identity, and renames. placed_ tells whether the temporary is still this object's
 * to delete: until the rename succeeds or the object is moved from, the destructor unlinks it.
 */
#include "fs/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "fs/atomic_write.h"

namespace ostrel::fs {
namespace {

constexpr std::string_view pending_marker = ".ostrel-";
constexpr std::size_t pending_digits = 12;

std::string pending_name(const std::filesystem::path& target) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char digits[] = "0123456789abcdef";
  std::string suffix;
  auto bits = random();
  // Each digit takes 4 bits, so 12 digits use 48 of the 64. For config.toml the name is
  // .config.toml.ostrel- plus the digits.
  for (std::size_t i = 0; i < pending_digits; ++i, bits >>= 4)
    suffix += digits[bits & 0xF];
  std::string name = ".";
  name.append(target.filename().native()).append(pending_marker).append(suffix);
  return name;
}

// The target's status when it is a regular file.
std::optional<struct stat> regular_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  return info;
}

}  // namespace

// Returned by reference so a caller can install a function that runs just before the identity
// check; empty by default.
std::function<void(const std::filesystem::path&)>& before_checked_replace_hook() {
  static std::function<void(const std::filesystem::path&)> hook;
  return hook;
}

bool is_pending_file_name(std::string_view name) {
  // At least 22 characters: the dot, one character of the target's name, 8 for the marker and 12
  // digits.
  if (name.size() < 2 + pending_marker.size() + pending_digits || name.front() != '.')
    return false;
  std::string_view digits = name.substr(name.size() - pending_digits);
  name.remove_suffix(pending_digits);
  return name.ends_with(pending_marker) &&
         digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::expected<PendingFile, int> PendingFile::create(std::filesystem::path target,
                                                    FileAccess access) {
  // Only a new file with the default mode starts readable by others: every other
  // gets its mode at the end, and holds nothing for others to read until then.
  const mode_t mode = access == FileAccess::keep && !regular_file(target).has_value() ? 0666 : 0600;
  const std::filesystem::path folder = target.parent_path();
  // O_EXCL refuses a name that exists, so a clash draws a new one; 16 clashes in a row give
  // EEXIST.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path path = folder / pending_name(target);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0)
      return PendingFile(std::move(target), std::move(path), fd, access);
    if (errno != EEXIST)
      return std::unexpected(errno);
  }
  return std::unexpected(EEXIST);
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      path_(std::move(other.path_)),
      fd_(std::move(other.fd_)),
      access_(other.access_),
      placed_(other.placed_) {
  // Leaves the deletion of the temporary to the new object alone.
  other.placed_ = true;
}

PendingFile::~PendingFile() {
  fd_.reset();
  if (!placed_)
    ::unlink(path_.c_str());
}

std::expected<void, int> PendingFile::append(std::string_view bytes) {
  // write may take fewer bytes than asked, so the loop goes on with the rest.
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written < 0)
      return std::unexpected(errno);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, PendingFile::Failure> PendingFile::replace(const FileIdentity* expected) {
  // Reads errno when called, so it must directly follow the call that failed.
  auto failed = [](bool renaming = false) { return std::unexpected(Failure{errno, renaming}); };
  const std::optional<struct stat> existing = regular_file(target_);
  // 07777 drops the file type bits: 0100644 becomes 0644. Under keep, a new file stays as create
  // opened it, 0666 less the umask.
  if (access_ == FileAccess::owner_only) {
    if (::fchmod(fd_.get(), 0600) != 0)
      return failed();
  } else if (existing && ::fchmod(fd_.get(), existing->st_mode & 07777) != 0) {
    return failed();
  }
  // An in-place rewrite kept the owner; so does the replacement, where we may set it.
  if (existing && (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid())) {
    [[maybe_unused]] int ignored = ::fchown(fd_.get(), existing->st_uid, existing->st_gid);
  }
  // Flushed before the rename, so the target's name can't come to stand for bytes that never
  // reached the disk.
  if (::fsync(fd_.get()) != 0 || fd_.close() != 0)
    return failed();
  if (expected != nullptr) {
    if (before_checked_replace_hook())
      before_checked_replace_hook()(target_);
    // Checked after the flush, to keep the gap before the rename short. A mismatch returns ESTALE
    // and leaves the target as it was.
    auto now = identity_of(target_);
    if (!now)
      return std::unexpected(Failure{now.error(), false});
    if (*now != *expected)
      return std::unexpected(Failure{ESTALE, false});
  }
  if (::rename(path_.c_str(), target_.c_str()) != 0)
    return failed(true);
  placed_ = true;
  sync_folder(target_.parent_path());
  return {};
}

}  // namespace ostrel::fs
