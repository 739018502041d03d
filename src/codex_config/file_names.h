// Names of everything the configuration manager keeps in the Codex home.
#pragma once

namespace ostrel::codex_config {

inline constexpr const char* config_file = "config.toml";
inline constexpr const char* auth_file = "auth.json";
inline constexpr const char* state_file = "ostrel-state.json";
inline constexpr const char* catalog_file = "ostrel.models.json";
// The catalog's earlier name: only ever deleted.
inline constexpr const char* legacy_catalog_file = "ostrel-model-catalog.json";
inline constexpr const char* skills_dir = "skills";
inline constexpr const char* skill_name = "gpt-image2";
inline constexpr const char* lock_file = "ostrel.lock";

}  // namespace ostrel::codex_config
