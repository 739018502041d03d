#include "codex_config/home_snapshot.h"

#include <sys/stat.h>

#include <cerrno>

#include "codex_config/file_names.h"
#include "codex_config/home.h"
#include "fs/os_error.h"
#include "text/unicode.h"

namespace ostrel::codex_config {
namespace {

std::expected<ReadFile, std::string> read_utf8(const std::filesystem::path& path) {
  auto file = read_file(path);
  if (file && file->bytes && !text::is_valid_utf8(*file->bytes))
    return std::unexpected("读取 " + path_text(path) + " 失败: stream did not contain valid UTF-8");
  return file;
}

}  // namespace

std::expected<HomeSnapshot, std::string> read_home(const std::filesystem::path& home) {
  HomeSnapshot snapshot;
  auto config = read_utf8(home / config_file);
  if (!config)
    return std::unexpected(config.error());
  snapshot.config = std::move(*config);
  auto auth = read_utf8(home / auth_file);
  if (!auth)
    return std::unexpected(auth.error());
  snapshot.auth = std::move(*auth);
  auto state = read_file(home / state_file);
  if (!state)
    return std::unexpected(state.error());
  snapshot.state = std::move(*state);
  if (auto catalog = read_file(home / catalog_file); catalog && catalog->bytes)
    snapshot.catalog = std::move(catalog->bytes);
  // Only "no such file" is no folder: a look that failed is not an answer.
  const std::filesystem::path skills = home / skills_dir;
  struct stat info {};
  snapshot.skills_folder = ::lstat(skills.c_str(), &info) == 0;
  if (!snapshot.skills_folder && errno != ENOENT)
    return std::unexpected("读取 " + path_text(skills) + " 失败: " + fs::os_error(errno));
  return snapshot;
}

}  // namespace ostrel::codex_config
