// Putting a verified update in place. Nothing here checks signatures: callers pass
// only content that has been verified.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "update/running_program.h"

namespace ostrel::update {

// What an update replaces. Linux ("linux"): the AppImage file when the program really
// runs from one (see trusted_appimage), else the running executable. macOS ("darwin"):
// the ".app" bundle holding the executable.
[[nodiscard]] std::expected<std::filesystem::path, std::string> install_location(
    std::string_view target, const RunningProgram& program);

// Replaces the bundle directory `app` with the single ".app" directory of the gzip
// compressed tar archive at `archive` (unpacked beside it by the system's tar first).
[[nodiscard]] std::expected<void, std::string> replace_app_bundle(
    const std::filesystem::path& app, const std::filesystem::path& archive);

}  // namespace ostrel::update
