// Locating and creating the Codex home, the folder where Codex keeps its settings.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace ostrel::codex_config {

// CODEX_HOME (trimmed) when it is set, else "$HOME/.codex". Resolved afresh on every
// call; a missing folder is fine (ensure_codex_home creates it).
[[nodiscard]] std::expected<std::filesystem::path, std::string> codex_home();

// Creates the home with every missing ancestor. An existing folder is success.
[[nodiscard]] std::expected<void, std::string> ensure_codex_home(const std::filesystem::path& home);

// Where a metadata query, following symbolic links, succeeds.
[[nodiscard]] bool path_exists(const std::filesystem::path& path);

// The path as text for people and for files: invalid UTF-8 shows as U+FFFD.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

}  // namespace ostrel::codex_config
