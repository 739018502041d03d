#include "update/staged_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "fs/atomic_write.h"
#include "fs/os_error.h"

namespace ostrel::update {

namespace fs = std::filesystem;

namespace {

std::unexpected<std::string> failure(const char* stage, const std::string& what,
                                     const fs::path& path, int err) {
  return std::unexpected(std::string(stage) + what + " " + path.string() + ": " +
                         ostrel::fs::os_error(err));
}

}  // namespace

std::expected<StagedFile, std::string> StagedFile::create(const fs::path& folder,
                                                          std::string_view name) {
  std::string file_name = ".";
  file_name.append(name).append(".ostrel-update-XXXXXX");
  std::string pattern = (folder / file_name).string();
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0)
    return failure("安装更新失败: ", "无法写入", folder, errno);
  return StagedFile(fs::path(pattern), fd);
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::move(other.fd_)),
      size_(other.size_),
      placed_(other.placed_) {
  other.placed_ = true;
}

StagedFile::~StagedFile() {
  fd_.reset();
  if (!placed_)
    ::unlink(path_.c_str());
}

std::expected<void, std::string> StagedFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return failure("下载更新失败: ", "无法写入", path_, errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
    size_ += static_cast<std::uint64_t>(n);
  }
  return {};
}

std::expected<void, std::string> StagedFile::replace(const fs::path& target) {
  struct stat existing {};
  if (::stat(target.c_str(), &existing) != 0)
    return failure("安装更新失败: ", "无法找到", target, errno);
  if (::fchmod(fd_.get(), existing.st_mode & 07777) != 0)
    return failure("安装更新失败: ", "无法写入", path_, errno);
  // The new file keeps the owner of the old one where we may set it.
  if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
    [[maybe_unused]] int ignored = ::fchown(fd_.get(), existing.st_uid, existing.st_gid);
  }
  if (::fsync(fd_.get()) != 0)
    return failure("安装更新失败: ", "无法写入", path_, errno);
  if (::rename(path_.c_str(), target.c_str()) != 0)
    return failure("安装更新失败: ", "无法替换", target, errno);
  placed_ = true;
  ostrel::fs::sync_folder(target.parent_path());
  return {};
}

}  // namespace ostrel::update
