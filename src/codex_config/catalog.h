// The model catalog: one entry per model, built from the built-in model template, in
// "ostrel.models.json" in the Codex home; config.toml points Codex at it.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codex_config/error.h"
#include "codex_config/models.h"

namespace ostrel::codex_config {

// The catalog text for models already normalised and sorted: pretty-printed, keys in
// byte order at every depth, a final line break.
[[nodiscard]] std::expected<std::string, Error> build_catalog(
    const std::vector<NormalizedModel>& models);

// The absolute path text that config.toml names: the Codex home resolved through
// links, then the catalog's file name.
[[nodiscard]] std::string catalog_path_text(const std::filesystem::path& home);

// Writes the catalog, deletes the file under its earlier name, and returns
// catalog_path_text. Errors: the write's failure.
[[nodiscard]] std::expected<std::string, Error> write_catalog(const std::filesystem::path& home,
                                                              const std::string& catalog);

// What a catalog's text tells a reader: its models' slugs.
struct CatalogModels {
  std::vector<std::string> slugs;  // of the entries that have a string slug, in order
  std::size_t entries = 0;         // every entry, with a slug or not
};

// Nothing when the text is not a catalog (a JSON object with a "models" list).
[[nodiscard]] std::optional<CatalogModels> read_catalog(std::string_view text);

}  // namespace ostrel::codex_config
