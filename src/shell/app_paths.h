// Where the shell keeps its own files.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace ostrel::shell {

// $XDG_DATA_HOME/com.ostrel.desktop, or ~/.local/share/com.ostrel.desktop when
// XDG_DATA_HOME is unset or not absolute. The folder is not created here.
[[nodiscard]] std::expected<std::filesystem::path, std::string> app_data_dir();

}  // namespace ostrel::shell
