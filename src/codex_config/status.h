// Whether our configuration is active in Codex: the answer of every operation.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "codex_config/state.h"

namespace ostrel::codex_config {

struct CodexConfigStatus {
  bool applied = false;  // config.toml selects our provider with our catalog, per a saved state
  std::string codex_home;
  std::optional<std::string> base_url;
  bool has_backup = false;  // a state file exists
  std::optional<std::string> model_provider;
  std::uint64_t model_count = 0;

  bool operator==(const CodexConfigStatus&) const = default;
};

// The JSON object sent to the interface, keys in declared order.
[[nodiscard]] nlohmann::ordered_json to_json(const CodexConfigStatus& status);

// Reads config.toml (read errors are returned; a file that does not parse counts as
// no provider) and combines it with the state.
[[nodiscard]] std::expected<CodexConfigStatus, Error> status_from(
    const std::filesystem::path& home, const std::optional<BackupRecord>& state);

// The status query: resolves the home, loads the state and calls status_from.
[[nodiscard]] std::expected<CodexConfigStatus, Error> codex_config_status();

}  // namespace ostrel::codex_config
