// What of our configuration the Codex home holds now, as the watch on the home sees it:
// Codex rewrites config.toml behind our back, and the watch must tell our part gone from
// the user choosing another provider.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "codex_config/error.h"

namespace ostrel::codex_config {

struct OurPart {
  bool applied = false;  // a saved state says our configuration was written
  std::string api_key;   // the state's key; empty without a state
  // config.toml is absent, blank or TOML; a file that does not parse tells nothing.
  bool config_readable = true;
  std::optional<std::string> model_provider;  // the top-level `model_provider` string
  bool provider_table = false;                // [model_providers.ostrel] is there
  bool key_in_auth = false;                   // auth.json's OPENAI_API_KEY is the state's key

  bool operator==(const OurPart&) const = default;
};

// Reads config.toml, auth.json and the state; writes nothing. Errors: the files' read
// errors, a state that cannot be decoded.
[[nodiscard]] std::expected<OurPart, Error> find_our_part(const std::filesystem::path& home);

}  // namespace ostrel::codex_config
