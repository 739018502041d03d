// Where the shell keeps its own files.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "store/error.h"

namespace ostrel::store {

// Each system's convention for an application's data folder.
enum class DataDirRule {
  xdg,    // $XDG_DATA_HOME/<id>, or ~/.local/share/<id> (Linux and other Unix desktops)
  macos,  // ~/Library/Application Support/<id>
};

#ifdef __APPLE__
inline constexpr DataDirRule kDataDirRule = DataDirRule::macos;
#else
inline constexpr DataDirRule kDataDirRule = DataDirRule::xdg;
#endif

// The data folder by `rule`, from the value of XDG_DATA_HOME (used by the xdg
// rule only, and only when absolute) and the user's home; either may be absent.
[[nodiscard]] std::expected<std::filesystem::path, Error> app_data_dir_for(
    DataDirRule rule, std::optional<std::string_view> xdg_data_home,
    std::optional<std::string_view> home);

// The data folder of this system, from the environment (and on macOS the account
// database when HOME is unset). The folder is not created here.
[[nodiscard]] std::expected<std::filesystem::path, Error> app_data_dir();

}  // namespace ostrel::store
