// The four operations the rest of the program calls. Apply, install and clear hold
// the Codex home's operation lock while they run, so two processes never interleave
// their writes.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "codex_config/error.h"
#include "codex_config/model_input.h"
#include "codex_config/status.h"

namespace ostrel::codex_config {

// Writes the catalog, config.toml, auth.json, the image skill and the state, taking
// the user's files into the state first when no state exists yet.
[[nodiscard]] std::expected<CodexConfigStatus, OperationError> apply_codex_config(
    const std::string& api_key, const std::string& api_base,
    const std::vector<CodexCatalogModelInput>& models);

// Applies again from the saved state, without a new sign-in.
[[nodiscard]] std::expected<CodexConfigStatus, OperationError> install_codex_config();

// Gives the user their own configuration back and removes everything of ours.
[[nodiscard]] std::expected<CodexConfigStatus, OperationError> clear_codex_config();

}  // namespace ostrel::codex_config
