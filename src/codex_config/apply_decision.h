// What apply writes, decided from one snapshot of the home and nothing else.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "codex_config/home_snapshot.h"
#include "codex_config/models.h"
#include "codex_config/state.h"

namespace ostrel::codex_config {

struct ApplyPlan {
  // The state to save before the user's files change: the backups, and what we wrote
  // before beside what we are about to write.
  BackupRecord state;
  std::string config;  // config.toml's new text
  std::string auth;    // auth.json's
};

// The user's files go into a fresh state; a loaded one keeps its backups, with the
// changes made to the files since our last write carried into them. A setting no Codex
// in `found` reads is left out (owned_settings.h). Errors: a
// config.toml that is not TOML, a state that cannot be decoded.
[[nodiscard]] std::expected<ApplyPlan, Error> decide_apply(
    const HomeSnapshot& home, const std::string& api_key, const std::string& base_url,
    const std::vector<NormalizedModel>& models, const std::string& catalog_path,
    std::span<const codex_process::InstalledCodex> found);

}  // namespace ostrel::codex_config
