/*
 * Works out whether our configuration is the one selected in Codex and turns the answer into JSON.
 * codex_config_status finds the home, loads the state and hands both to status_from, which reads
 * config.toml itself. A caller that already holds a state can go straight to status_from.
 */
#include "codex_config/status.h"

#include <sys/stat.h>

#include "codex_config/config_edit.h"
#include "codex_config/file_names.h"
#include "codex_config/home.h"
#include "fs/text_file.h"
#include "text/unicode.h"

namespace ostrel::codex_config {

nlohmann::ordered_json to_json(const CodexConfigStatus& status) {
  // A missing value is sent as null, so the object has the same six keys whatever the status.
  auto text_or_null = [](const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
  };
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["applied"] = status.applied;
  out["codexHome"] = status.codex_home;
  out["baseUrl"] = text_or_null(status.base_url);
  out["hasBackup"] = status.has_backup;
  out["modelProvider"] = text_or_null(status.model_provider);
  out["modelCount"] = status.model_count;
  return out;
}

std::expected<CodexConfigStatus, Error> status_from(const std::filesystem::path& home,
                                                    const std::optional<BackupRecord>& state) {
  auto text = fs::read_text(home / config_file);
  if (!text)
    return std::unexpected(from_fs(std::move(text.error())));
  std::optional<toml::Document> document;
  if (*text && !text::is_blank(**text)) {
    if (auto parsed = toml::Document::parse(std::move(**text)); parsed) {
      document = std::move(*parsed);
    }
  }

  CodexConfigStatus status;
  if (document)
    status.model_provider = current_model_provider(*document);
  bool catalog_is_ours = false;
  if (document) {
    const OwnedSetting& pointer = owned_setting("model_catalog_json");
    auto value = document->get(pointer.path());
    struct stat info {};
    // The pointer alone is not enough: the catalog must also exist as a regular file, and as stat
    // follows links, a link to one counts. Empty clues will do, since this row's recogniser
    // ignores them.
    catalog_is_ours = value && pointer.recognise(*value, {}) == Recognised::ours &&
                      ::stat((home / catalog_file).c_str(), &info) == 0 && S_ISREG(info.st_mode);
  }
  // A user who selects another provider turns this off although the state still says applied. An
  // absent provider compares unequal as well.
  status.applied =
      state && state->applied && status.model_provider == provider_id && catalog_is_ours;
  status.codex_home = path_text(home);
  status.has_backup = state.has_value();
  // Filled in from the state even when applied came out false.
  if (state) {
    status.base_url = state->base_url;
    status.model_count = state->models.size();
  }
  return status;
}

std::expected<CodexConfigStatus, Error> codex_config_status() {
  auto home = codex_home();
  if (!home)
    return std::unexpected(home.error());
  auto state = load_state(*home);
  if (!state)
    return std::unexpected(state.error());
  return status_from(*home, *state);
}

}  // namespace ostrel::codex_config
