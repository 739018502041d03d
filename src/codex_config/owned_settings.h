// The settings we own in Codex's config.toml: one row each, read by apply (what to
// write), by clear (what to give back, with or without a record of what we wrote),
// by the status query and by `ostrel doctor`. A new Codex setting we must write is a
// new row here.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codex_process/installed_codex.h"
#include "toml/document.h"

namespace ostrel::codex_config {

// Our provider id, also its `name`.
inline constexpr const char* provider_id = "ostrel";
// The sign-in method we select, in config.toml and auth.json alike.
inline constexpr const char* api_key_auth = "apikey";

// What this apply writes.
struct OurValues {
  std::string_view base_url;
  std::string_view api_key;
  std::string_view catalog_path;
  std::string_view model;
};

// What can be told of a value found where we write, when no record says what we
// wrote there (no state, or one that could not be read).
enum class Recognised {
  ours,       // clear takes it out
  not_ours,   // clear keeps it
  ambiguous,  // it may be ours or the user's: clear keeps it and says so
};

// What is known without a record: the model slugs of our catalog file, if it is there.
struct Clues {
  std::vector<std::string> our_models;
};

struct OwnedSetting {
  toml::Path table;  // the table that holds the key; {} is the top level
  std::string key;
  toml::Value (*value)(const OurValues&);
  Recognised (*recognise)(const toml::Value& found, const Clues& clues);

  // The first Codex release that no longer reads it (each row says where that is
  // recorded); none for a setting every Codex reads. Codex warns of a setting it does
  // not read, in every session, so such a row is written only for an older Codex.
  std::optional<codex_process::CodexVersion> unread_since;

  toml::Path path() const;
  // A table of its own ([model_providers.ostrel]) rather than a single value.
  bool is_table() const;
  // Whether a Codex in `found` reads it: an older one than `unread_since`, of a known
  // version.
  bool read_by(std::span<const codex_process::InstalledCodex> found) const;
  // "features.skills"
  std::string name() const;
};

[[nodiscard]] std::span<const OwnedSetting> owned_settings();
// The row of a top-level key, e.g. "model_provider".
[[nodiscard]] const OwnedSetting& owned_setting(std::string_view key);
// The row of our provider's table.
[[nodiscard]] const OwnedSetting& our_provider();

}  // namespace ostrel::codex_config
