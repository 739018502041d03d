/*
 * Works out the Codex home from the environment first and the user's home folder second, and makes
 * it on request. codex_home only gives the path; ensure_codex_home is what creates the folder.
 */
#include "codex_config/home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "fs/user_home.h"
#include "text/unicode.h"

namespace ostrel::codex_config {

std::expected<std::filesystem::path, Error> codex_home() {
  const char* value = std::getenv("CODEX_HOME");
  if (value != nullptr) {
    // A path in another encoding cannot be shown or compared; configuring ~/.codex
    // instead would change a home the user did not name.
    if (!text::is_valid_utf8(value))
      return std::unexpected(Error{Code::codex_home_not_utf8, {}, {}});
    std::string trimmed(text::trim_white_space(value));
    // A variable that is set but empty or only white space is an error: it does not fall back to
    // ~/.codex.
    if (trimmed.empty())
      return std::unexpected(Error{Code::codex_home_blank, {}, {}});
    struct stat info {};
    // Only something that exists and is no folder is refused; where stat fails the path passes, so
    // a home still to be created is accepted.
    if (::stat(trimmed.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
      return std::unexpected(Error{Code::codex_home_not_a_directory, trimmed, {}});
    }
    return std::filesystem::path(trimmed);
  }
  std::string home = ostrel::fs::user_home().value_or("");
  // An empty home would otherwise give the relative path ".codex", which depends on the working
  // directory.
  if (home.empty())
    return std::unexpected(Error{Code::no_user_home, {}, {}});
  return std::filesystem::path(home) / ".codex";
}

std::expected<void, Error> ensure_codex_home(const std::filesystem::path& home) {
  if (auto created = fs::create_directories(home); !created)
    return std::unexpected(
        Error{Code::create_folder_failed, path_text(home), created.error().detail});
  return {};
}

bool path_exists(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace ostrel::codex_config
