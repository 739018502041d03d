#include "codex_config/home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include "fs/os_error.h"
#include "fs/user_home.h"
#include "text/unicode.h"

namespace ostrel::codex_config {

using ostrel::fs::os_error;

std::expected<std::filesystem::path, std::string> codex_home() {
  const char* value = std::getenv("CODEX_HOME");
  if (value != nullptr) {
    // A path in another encoding cannot be shown or compared; configuring ~/.codex
    // instead would change a home the user did not name.
    if (!text::is_valid_utf8(value))
      return std::unexpected(std::string("CODEX_HOME 不是有效的 UTF-8 路径"));
    std::string trimmed(text::trim_white_space(value));
    if (trimmed.empty())
      return std::unexpected(std::string("CODEX_HOME 为空"));
    struct stat info {};
    if (::stat(trimmed.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
      return std::unexpected("CODEX_HOME 不是目录: " + trimmed);
    }
    return std::filesystem::path(trimmed);
  }
  std::string home = ostrel::fs::user_home().value_or("");
  if (home.empty())
    return std::unexpected(std::string("无法定位用户主目录"));
  return std::filesystem::path(home) / ".codex";
}

std::expected<void, std::string> ensure_codex_home(const std::filesystem::path& home) {
  std::error_code error;
  std::filesystem::create_directories(home, error);
  if (error) {
    return std::unexpected("创建 " + path_text(home) + " 失败: " + os_error(error.value()));
  }
  return {};
}

bool path_exists(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::string path_text(const std::filesystem::path& path) {
  return text::decode_utf8_lossy(path.native());
}

}  // namespace ostrel::codex_config
