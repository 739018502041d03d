/*
 * Builds the path of the data folder. app_data_dir() collects the inputs for this platform, and
 * app_data_dir_for() applies the rule to them without reading the environment itself, so both
 * rules can be run on either system.
 */
#include "store/data_folder.h"

#include <cstdlib>

#include "fs/user_home.h"
#include "product/product.h"

namespace ostrel::store {
namespace fs = std::filesystem;

std::expected<fs::path, Error> app_data_dir_for(DataDirRule rule,
                                                std::optional<std::string_view> xdg_data_home,
                                                std::optional<std::string_view> home) {
  // An empty or relative XDG_DATA_HOME is not absolute and falls through to the home folder: with
  // a home of /home/user, the folder lies in /home/user/.local/share.
  if (rule == DataDirRule::xdg && xdg_data_home && fs::path(*xdg_data_home).is_absolute())
    return fs::path(*xdg_data_home) / product::kIdentifier;
  if (!home || home->empty()) {
    return std::unexpected(
        Error{rule == DataDirRule::xdg ? Code::home_unset : Code::home_not_found, {}, {}});
  }
  if (rule == DataDirRule::macos)
    return fs::path(*home) / "Library" / "Application Support" / product::kIdentifier;
  return fs::path(*home) / ".local" / "share" / product::kIdentifier;
}

std::expected<fs::path, Error> app_data_dir() {
  auto env = [](const char* name) -> std::optional<std::string_view> {
    // The view points into the environment's own storage, so it must be used before anything
    // changes the variable.
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string_view>(value) : std::nullopt;
  };
  if constexpr (kDataDirRule == DataDirRule::xdg)
    return app_data_dir_for(kDataDirRule, env("XDG_DATA_HOME"), env("HOME"));
  // A Mac app started by launchd has HOME set; the account database covers the rest.
  const auto home = ostrel::fs::user_home();
  return app_data_dir_for(kDataDirRule, std::nullopt,
                          home ? std::optional<std::string_view>(*home) : std::nullopt);
}

}  // namespace ostrel::store
