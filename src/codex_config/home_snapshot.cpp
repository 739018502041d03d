/*
 * Reads config.toml, auth.json, the state and the catalog in turn, then looks for the skills
 * folder. The first failure ends the read and no partial snapshot comes out; the catalog alone may
 * fail without stopping it.
 */
#include "codex_config/home_snapshot.h"

#include <sys/stat.h>

#include <cerrno>

#include "codex_config/file_names.h"
#include "codex_config/home.h"
#include "fs/os_error.h"
#include "text/unicode.h"

namespace ostrel::codex_config {
namespace {

std::expected<fs::ReadFile, Error> read(const std::filesystem::path& path, bool utf8) {
  auto file = fs::read_file(path);
  if (!file)
    return std::unexpected(from_fs(std::move(file.error())));
  // A result without bytes passes unchecked, as there is no text to judge.
  if (utf8 && file->bytes && !text::is_valid_utf8(*file->bytes))
    return std::unexpected(Error{Code::not_utf8, path_text(path), {}});
  return std::move(*file);
}

}  // namespace

std::expected<HomeSnapshot, Error> read_home(const std::filesystem::path& home) {
  HomeSnapshot snapshot;
  auto config = read(home / config_file, true);
  if (!config)
    return std::unexpected(std::move(config.error()));
  snapshot.config = std::move(*config);
  auto auth = read(home / auth_file, true);
  if (!auth)
    return std::unexpected(std::move(auth.error()));
  snapshot.auth = std::move(*auth);
  auto state = read(home / state_file, false);
  if (!state)
    return std::unexpected(std::move(state.error()));
  snapshot.state = std::move(*state);
  // A catalog that cannot be read leaves the field empty, just like one without bytes.
  if (auto catalog = fs::read_file(home / catalog_file); catalog && catalog->bytes)
    snapshot.catalog = std::move(catalog->bytes);
  // Only "no such file" is no folder: a look that failed is not an answer.
  const std::filesystem::path skills = home / skills_dir;
  struct stat info {};
  // lstat does not follow links, so a link called "skills" whose target is gone still counts as
  // there.
  snapshot.skills_folder = ::lstat(skills.c_str(), &info) == 0;
  if (!snapshot.skills_folder && errno != ENOENT)
    return std::unexpected(Error{Code::read_failed, path_text(skills), fs::os_error(errno)});
  return snapshot;
}

}  // namespace ostrel::codex_config
