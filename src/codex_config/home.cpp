#include "codex_config/home.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include "codex_config/os_error.h"
#include "text/unicode.h"

namespace ostrel::codex_config {
namespace {

std::string user_home() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

}  // namespace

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
  std::string home = user_home();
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
