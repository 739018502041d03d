// The backup and sign-in record kept in "ostrel-state.json" in the Codex home.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "codex_config/error.h"
#include "codex_config/model_input.h"
#include "codex_process/installed_codex.h"

namespace ostrel::codex_config {

// One text we wrote. The hash (SHA-256, hex) recognises the file as ours; the text is
// the base of clear's three-way merge (what we wrote → the backup is what clear undoes;
// what we wrote → the file now is what happened since). A state of an older version
// holds hashes only, and so does one whose texts do not match their hashes (they cannot
// be what we wrote): its clear then takes out our part of the file as it is.
struct Written {
  std::string hash;
  std::optional<std::string> text;

  bool operator==(const Written&) const = default;
};

// What "ostrel-state.json" holds: the user's files as they were before our first
// write, what we wrote since, and the key and service we wrote.
struct BackupRecord {
  std::uint32_t version = 2;
  bool applied = false;
  std::string api_key;
  std::string base_url;
  std::optional<std::string> previous_model_provider;
  // The user's own files before our first write; null when there was no such file.
  std::optional<std::string> auth_backup;
  std::optional<std::string> config_backup;
  std::vector<CodexCatalogModelInput> models;
  // The config.toml and auth.json texts we wrote: the last ones, and while an apply is
  // under way also the ones before, so that a process dying between two writes leaves no
  // file of ours unrecognised. Clear gives a backup back byte for byte only while its file
  // is still one of these; empty in a state of an older version, which then counts every
  // file as changed.
  std::vector<Written> config_written;
  std::vector<Written> auth_written;
  // Whether our first apply made the "skills" folder, so that clear removes it (when
  // empty) only then; true in a state of an older version, whose clear always did.
  bool created_skills_folder = true;
  // The Codex programs the last apply found, and the owned settings it left out because
  // none of them reads them ("features.skills"): why a key is or is not in config.toml.
  // Empty in a state of an older version.
  std::vector<codex_process::InstalledCodex> codex_found;
  std::vector<std::string> settings_left_out;

  bool operator==(const BackupRecord&) const = default;
};

// The state text, or state_unreadable with the reader's message.
[[nodiscard]] std::expected<BackupRecord, Error> decode_state(std::string_view text);
// Two-space indented JSON, keys in declared order, no final line break.
[[nodiscard]] std::string encode_state(const BackupRecord& state);

// Nothing when no state file exists.
[[nodiscard]] std::expected<std::optional<BackupRecord>, Error> load_state(
    const std::filesystem::path& home);
[[nodiscard]] std::expected<void, Error> save_state(const std::filesystem::path& home,
                                                    const BackupRecord& state);

}  // namespace ostrel::codex_config
