// The model catalog: one entry per model, built from the built-in model template, in
// "ostrel.models.json" in the Codex home; config.toml points Codex at it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "codex_config/models.h"

namespace ostrel::codex_config {

// The catalog text for models already normalised and sorted: pretty-printed, keys in
// byte order at every depth, a final line break.
[[nodiscard]] std::expected<std::string, std::string> build_catalog(
    const std::vector<NormalizedModel>& models);

// The absolute path text that config.toml names: the Codex home resolved through
// links, then the catalog's file name.
[[nodiscard]] std::string catalog_path_text(const std::filesystem::path& home);

// Writes the catalog, deletes the file under its earlier name, and returns
// catalog_path_text.
[[nodiscard]] std::expected<std::string, std::string> write_catalog(
    const std::filesystem::path& home, const std::string& catalog);

}  // namespace ostrel::codex_config
