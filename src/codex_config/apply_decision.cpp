#include "codex_config/apply_decision.h"

#include <algorithm>

#include "codex_config/auth.h"
#include "codex_config/clear_decision.h"
#include "codex_config/config_edit.h"
#include "codex_config/fingerprint.h"
#include "text/unicode.h"

namespace ostrel::codex_config {
namespace {

using Text = std::optional<std::string>;

bool written_by_us(const Text& current, const std::vector<Written>& written) {
  return current &&
         std::ranges::find(written, sha256_hex(*current), &Written::hash) != written.end();
}

// Takes what clear would give back now as the backup, so that a re-apply over a file
// changed since our last write keeps those changes for the next clear.
std::expected<void, Error> carry_changes_into_backup(BackupRecord& state, const Text& config,
                                                     const Text& auth) {
  if (config && !written_by_us(config, state.config_written)) {
    auto back = config_given_back(config, state);
    if (!back)
      return std::unexpected(back.error());
    state.config_backup = std::move(*back);
    state.previous_model_provider.reset();
    if (state.config_backup && !text::is_blank(*state.config_backup)) {
      if (auto document = toml::Document::parse(*state.config_backup)) {
        if (auto previous = current_model_provider(*document); previous != provider_id)
          state.previous_model_provider = previous;
      }
    }
  }
  if (auth && !written_by_us(auth, state.auth_written))
    state.auth_backup = auth_given_back(auth, state);
  return {};
}

}  // namespace

std::expected<ApplyPlan, Error> decide_apply(const HomeSnapshot& home, const std::string& api_key,
                                             const std::string& base_url,
                                             const std::vector<NormalizedModel>& models,
                                             const std::string& catalog_path,
                                             std::span<const codex_process::InstalledCodex> found) {
  const Text& config = home.config.bytes;
  toml::Document document;
  if (config && !text::is_blank(*config)) {
    auto parsed = parse_toml(*config);
    if (!parsed)
      return std::unexpected(parsed.error());
    document = std::move(*parsed);
  }
  ApplyPlan plan;
  BackupRecord& state = plan.state;
  if (home.state.bytes) {
    auto loaded = decode_state(*home.state.bytes);
    if (!loaded)
      return std::unexpected(loaded.error());
    state = std::move(*loaded);
    // Every saved state was saved after the first apply took the backups, so a null
    // backup in a loaded state means the user had no such file. Taking it again
    // would record our own key as the user's configuration.
    if (auto carried = carry_changes_into_backup(state, config, home.auth.bytes); !carried)
      return std::unexpected(carried.error());
  } else {
    // A file of blank lines is the user's file too, and comes back as it was.
    state.config_backup = config;
    if (auto previous = current_model_provider(document); previous != provider_id)
      state.previous_model_provider = previous;
    state.auth_backup = home.auth.bytes;
    state.created_skills_folder = !home.skills_folder;
  }
  state.version = 2;
  state.applied = true;
  state.api_key = api_key;
  state.base_url = base_url;
  state.models.clear();
  for (const NormalizedModel& model : models)
    state.models.push_back(to_model_input(model));

  state.codex_found.assign(found.begin(), found.end());
  state.settings_left_out.clear();
  for (const OwnedSetting& row : owned_settings()) {
    if (!row.read_by(found))
      state.settings_left_out.push_back(row.name());
  }
  // A setting left out now may hold our value from an apply for an older Codex: the
  // user's own value, as the backup has it, takes its place.
  std::optional<toml::Document> backup;
  if (!state.settings_left_out.empty() && state.config_backup &&
      !text::is_blank(*state.config_backup)) {
    if (auto parsed = toml::Document::parse(*state.config_backup))
      backup = std::move(*parsed);
  }

  const std::string model = models.empty() ? fallback_model : models.front().slug;
  write_owned_settings(
      document,
      OurValues{
          .base_url = base_url, .api_key = api_key, .catalog_path = catalog_path, .model = model},
      found, backup ? &*backup : nullptr);
  plan.config = document.render();
  plan.auth = auth_with_key(home.auth.bytes, api_key);
  state.config_written.push_back(Written{sha256_hex(plan.config), plan.config});
  state.auth_written.push_back(Written{sha256_hex(plan.auth), plan.auth});
  return plan;
}

}  // namespace ostrel::codex_config
