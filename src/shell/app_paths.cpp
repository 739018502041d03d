/*
 * Picks the per-user data folder from the environment alone, without looking at the disk.
 */
#include "shell/app_paths.h"

#include <cstdlib>

#include "shell/app_config.h"

namespace ostrel::shell {
namespace fs = std::filesystem;

std::expected<fs::path, std::string> app_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // An empty or relative value fails this test and falls through to HOME.
  if (xdg != nullptr && fs::path(xdg).is_absolute())
    return fs::path(xdg) / kIdentifier;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0')
    return std::unexpected(std::string("无法确定数据目录：HOME 未设置"));
  return fs::path(home) / ".local" / "share" / kIdentifier;
}

}  // namespace ostrel::shell
