// Starting Codex on macOS: the desktop app by every way it can be reached, else
// the command-line tool in a new Terminal window.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "codex_process/error.h"
#include "codex_process/world.h"

namespace ostrel::codex_process {

inline constexpr std::string_view codex_bundle_id = "com.openai.codex";

// The Codex desktop app's bundles in the usual places, checked by identifier (else by
// name), in the order they are tried.
[[nodiscard]] std::vector<std::string> codex_app_bundles(World& world);

// True when something was launched, false when nothing was found to launch, or
// why a way that was found could not be taken.
[[nodiscard]] std::expected<bool, Error> start_codex_macos(World& world);

// The one-line AppleScript that makes Terminal run the CLI at `cli_path` in
// place of the new window's shell.
[[nodiscard]] std::string terminal_script(std::string_view cli_path);

}  // namespace ostrel::codex_process
