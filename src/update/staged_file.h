// A new file beside the one an update replaces. The download is written into it and
// checked there; only then is it renamed over the old file, so the old one stays whole
// until the new one is complete and verified. It is private to the user (0600) until
// it takes the old file's place, and it is removed on every failure.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "fs/unique_fd.h"

namespace ostrel::update {

class StagedFile {
 public:
  // A fresh file in `folder`, named ".{name}.ostrel-update-" and six random characters.
  [[nodiscard]] static std::expected<StagedFile, std::string> create(
      const std::filesystem::path& folder, std::string_view name);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  // Removes the file unless it has replaced its target.
  ~StagedFile();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] int fd() const { return fd_.get(); }
  [[nodiscard]] std::uint64_t size() const { return size_; }

  // Adds `bytes` at the end; fails with "下载更新失败: 无法写入 {path}: {reason}".
  [[nodiscard]] std::expected<void, std::string> append(std::string_view bytes);

  // Gives the file the mode and owner of the regular file `target`, flushes it and
  // renames it over `target`. Fails with "安装更新失败: …"; `target` is then untouched.
  [[nodiscard]] std::expected<void, std::string> replace(const std::filesystem::path& target);

 private:
  StagedFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::filesystem::path path_;
  ostrel::fs::UniqueFd fd_;
  std::uint64_t size_ = 0;
  bool placed_ = false;
};

}  // namespace ostrel::update
