#include "codex_config/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "codex_config/home.h"
#include "fs/atomic_write.h"
#include "fs/os_error.h"
#include "fs/unique_fd.h"
#include "text/unicode.h"

namespace ostrel::codex_config {

using ostrel::fs::os_error;

namespace {

std::string read_failed(const std::filesystem::path& path, const std::string& error) {
  return "读取 " + path_text(path) + " 失败: " + error;
}

std::string write_failed(const std::filesystem::path& path, int error_number) {
  return "写入 " + path_text(path) + " 失败: " + os_error(error_number);
}

}  // namespace

std::expected<std::optional<std::string>, std::string> read_bytes(
    const std::filesystem::path& path) {
  auto file = read_file(path);
  if (!file)
    return std::unexpected(file.error());
  return std::move(file->bytes);
}

std::expected<ReadFile, std::string> read_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // Only a missing file is "no file": a file that could not be looked at (an I/O
    // error, say) taken for none would be backed up as none, or a state skipped.
    if (errno != ENOENT)
      return std::unexpected(read_failed(path, os_error(errno)));
    // A link to nothing is not "no file" either: writing through it would create its
    // target somewhere outside the home and leave it there.
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
      return std::unexpected(read_failed(path, "符号链接指向的文件不存在"));
    return ReadFile{};
  }
  // Non-blocking, so that a FIFO or a device in the file's place is refused instead of
  // waiting for a writer for ever.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
    return std::unexpected(read_failed(path, os_error(errno)));
  fs::UniqueFd file(fd);
  if (::fstat(file.get(), &info) != 0)
    return std::unexpected(read_failed(path, os_error(errno)));
  if (S_ISDIR(info.st_mode))
    return std::unexpected(read_failed(path, os_error(EISDIR)));
  if (!S_ISREG(info.st_mode))
    return std::unexpected(read_failed(path, "不是普通文件"));
  std::string text;
  text.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  while (true) {
    ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(read_failed(path, os_error(errno)));
    }
    if (got == 0)
      break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return ReadFile{std::move(text), fs::identity_of(info)};
}

std::expected<std::optional<std::string>, std::string> read_text(
    const std::filesystem::path& path) {
  auto text = read_bytes(path);
  if (text && *text && !text::is_valid_utf8(**text))
    return std::unexpected(read_failed(path, "stream did not contain valid UTF-8"));
  return text;
}

std::expected<void, std::string> write_text(const std::filesystem::path& path,
                                            std::string_view text, FileAccess access) {
  std::filesystem::path parent = path.parent_path();
  if (!parent.empty()) {
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) {
      return std::unexpected("创建目录 " + path_text(parent) + " 失败: " + os_error(error.value()));
    }
  }
  if (auto written = fs::write_atomic(path, text, access); !written)
    return std::unexpected(write_failed(path, written.error()));
  return {};
}

std::expected<void, std::variant<ChangedSinceRead, std::string>> replace_text(
    const std::filesystem::path& path, const std::optional<std::string>& text,
    const fs::FileIdentity& read, FileAccess access) {
  if (text) {
    if (auto written = fs::write_atomic_if_unchanged(path, *text, access, read); !written) {
      if (written.error() == ESTALE)
        return std::unexpected(ChangedSinceRead{});
      return std::unexpected(write_failed(path, written.error()));
    }
    return {};
  }
  auto now = fs::identity_of(path);
  if (!now)
    return std::unexpected("删除 " + path_text(path) + " 失败: " + os_error(now.error()));
  if (*now != read)
    return std::unexpected(ChangedSinceRead{});
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    return std::unexpected("删除 " + path_text(path) + " 失败: " + os_error(errno));
  return {};
}

}  // namespace ostrel::codex_config
