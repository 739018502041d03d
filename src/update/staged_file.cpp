#include "update/staged_file.h"

#include <sys/stat.h>

#include <cerrno>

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

std::expected<StagedFile, std::string> StagedFile::create(const fs::path& target) {
  auto file = ostrel::fs::PendingFile::create(target, ostrel::fs::FileAccess::keep);
  if (!file)
    return failure("安装更新失败: ", "无法写入", target.parent_path(), file.error());
  // Beside a bundle it would start with the default mode: the download is nobody
  // else's business until it is installed.
  if (::fchmod(file->fd(), 0600) != 0)
    return failure("安装更新失败: ", "无法写入", file->path(), errno);
  return StagedFile(target, std::move(*file));
}

std::expected<void, std::string> StagedFile::append(std::string_view bytes) {
  if (auto appended = file_.append(bytes); !appended)
    return failure("下载更新失败: ", "无法写入", file_.path(), appended.error());
  size_ += bytes.size();
  return {};
}

std::expected<void, std::string> StagedFile::replace() {
  struct stat existing {};
  if (::stat(target_.c_str(), &existing) != 0)
    return failure("安装更新失败: ", "无法找到", target_, errno);
  auto replaced = file_.replace();
  if (!replaced && replaced.error().renaming)
    return failure("安装更新失败: ", "无法替换", target_, replaced.error().error);
  if (!replaced)
    return failure("安装更新失败: ", "无法写入", file_.path(), replaced.error().error);
  return {};
}

}  // namespace ostrel::update
