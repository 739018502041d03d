// Putting a verified update in place. Nothing here checks signatures: callers pass
// only content that has been verified.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "update/bundle_check.h"
#include "update/error.h"
#include "update/running_program.h"

namespace ostrel::update {

// What an update replaces. Linux ("linux"): the AppImage file when the program really
// runs from one (see trusted_appimage), else the running executable. macOS ("darwin"):
// the ".app" bundle holding the executable, unless it runs translocated.
[[nodiscard]] std::expected<std::filesystem::path, Error> install_location(
    std::string_view target, const RunningProgram& program);

// Renames a file or folder: 0, or the errno of the failure.
using RenameFn = std::function<int(const std::filesystem::path&, const std::filesystem::path&)>;
[[nodiscard]] int rename_path(const std::filesystem::path& from, const std::filesystem::path& to);

// Replaces the bundle directory `app` with the single ".app" directory of the gzip
// compressed tar archive at `archive` (unpacked beside it by the system's tar first),
// once that bundle passes check_bundle against `expected`. The old bundle is moved aside
// and put back when the new one cannot take its place; if even that fails, it is kept
// where it was moved to, and the error says where (install_restore_failed). Unpacking a large
// bundle takes a while: it is given up as soon as `cancel` (when given) turns true.
[[nodiscard]] std::expected<void, Error> replace_app_bundle(
    const std::filesystem::path& app, const std::filesystem::path& archive,
    const BundleExpectation& expected, const std::atomic<bool>* cancel = nullptr,
    const RenameFn& rename = rename_path);

}  // namespace ostrel::update
