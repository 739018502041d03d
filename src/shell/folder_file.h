// Reading a file by a relative path that comes from outside (a page's request)
// while staying inside one folder.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/error.h"

namespace ostrel::shell {

// The bytes of the regular file at `relative` inside `folder`. Refused: a path
// whose real location (symbolic links resolved) is outside the folder, and
// anything that is not a regular file (a folder, a device, a pipe).
[[nodiscard]] std::expected<std::string, Error> read_file_inside(
    const std::filesystem::path& folder, std::string_view relative);

}  // namespace ostrel::shell
