// Finding the Codex command-line tool: CODEX_BIN, then `which` over a search path
// that also covers the usual per-user install folders, then fixed places.
#pragma once

#include <optional>
#include <string>

#include "codex_process/world.h"

namespace ostrel::codex_process {

// The search path for `which`: per-user folders (when the home is known), the
// system folders, then our own PATH; empty and repeated entries left out.
[[nodiscard]] std::string cli_search_path(World& world);

// The path of the Codex CLI, or none when it cannot be found.
[[nodiscard]] std::optional<std::string> find_codex_cli(World& world);

}  // namespace ostrel::codex_process
