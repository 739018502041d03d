// Locating and creating the Codex home, the folder where Codex keeps its settings.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "codex_config/error.h"
#include "fs/text_file.h"

namespace ostrel::codex_config {

// CODEX_HOME (trimmed) when it is set, else "$HOME/.codex". Resolved afresh on every
// call; a missing folder is fine (ensure_codex_home creates it).
[[nodiscard]] std::expected<std::filesystem::path, Error> codex_home();

// Creates the home with every missing ancestor. An existing folder is success.
[[nodiscard]] std::expected<void, Error> ensure_codex_home(const std::filesystem::path& home);

// Where a metadata query, following symbolic links, succeeds.
[[nodiscard]] bool path_exists(const std::filesystem::path& path);

using fs::path_text;

}  // namespace ostrel::codex_config
