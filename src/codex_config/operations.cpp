#include "codex_config/operations.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "codex_config/auth.h"
#include "codex_config/base_url.h"
#include "codex_config/catalog.h"
#include "codex_config/config_edit.h"
#include "codex_config/file_names.h"
#include "codex_config/home.h"
#include "codex_config/image_skill.h"
#include "codex_config/operation_lock.h"
#include "codex_config/os_error.h"
#include "codex_config/text_file.h"

namespace ostrel::codex_config {
namespace {

using Home = std::filesystem::path;

std::expected<void, std::string> remove_if_present(const Home& path) {
  if (path_exists(path) && ::unlink(path.c_str()) != 0) {
    return std::unexpected("删除 " + path_text(path) + " 失败: " + os_error(errno));
  }
  return {};
}

// Apply on a home that exists, with the lock held and a key that is not blank.
std::expected<CodexConfigStatus, std::string> apply_in(
    const Home& home, const std::string& api_key, const std::string& api_base,
    const std::vector<CodexCatalogModelInput>& inputs) {
  const std::string base_url = normalize_base_url(api_base);
  const std::vector<NormalizedModel> models = normalize_models(inputs);

  auto catalog = build_catalog(models);
  if (!catalog)
    return std::unexpected(catalog.error());
  auto catalog_path = write_catalog(home, *catalog);
  if (!catalog_path)
    return std::unexpected(catalog_path.error());

  auto config_text = read_text(home / config_file);
  if (!config_text)
    return std::unexpected(config_text.error());
  toml::Document document;
  if (*config_text && !is_blank(**config_text)) {
    auto parsed = parse_toml(**config_text);
    if (!parsed)
      return std::unexpected(parsed.error());
    document = std::move(*parsed);
  }

  auto loaded = load_state(home);
  if (!loaded)
    return std::unexpected(loaded.error());
  // Every saved state was saved after the first apply took the backups, so a null
  // backup in a loaded state means the user had no such file. Taking it again would
  // record our own key as the user's configuration.
  const bool fresh = !loaded->has_value();
  PaneState state = fresh ? PaneState{} : std::move(**loaded);
  if (fresh) {
    if (*config_text && !is_blank(**config_text))
      state.config_backup = **config_text;
    auto previous = current_model_provider(document);
    if (previous != provider_id)
      state.previous_model_provider = previous;
    auto auth_text = read_text(home / auth_file);
    if (!auth_text)
      return std::unexpected(auth_text.error());
    state.auth_backup = std::move(*auth_text);
  }
  state.version = 2;
  state.applied = true;
  state.api_key = api_key;
  state.base_url = base_url;
  state.models.clear();
  for (const NormalizedModel& model : models)
    state.models.push_back(to_model_input(model));
  // Saved before the user's files change: should a later step fail, the backups are
  // on disk, and neither the next apply nor a clear can mistake our half-written
  // files for the user's own.
  if (auto saved = save_state(home, state); !saved)
    return std::unexpected(saved.error());

  upsert_provider(document, base_url, api_key, *catalog_path, models);
  enable_skills_feature(document);
  if (auto written = write_text(home / config_file, document.render(), FileAccess::owner_only);
      !written) {
    return std::unexpected(written.error());
  }
  if (auto auth = apply_auth(home, api_key); !auth)
    return std::unexpected(auth.error());
  if (auto skill = install_image2_skill(home); !skill)
    return std::unexpected(skill.error());
  return status_from(home, state);
}

std::expected<void, std::string> restore_config(const Home& home,
                                                const std::optional<PaneState>& state) {
  const Home path = home / config_file;
  if (state && state->config_backup) {
    return write_text(path, *state->config_backup, FileAccess::owner_only);
  }
  if (!path_exists(path))
    return {};
  auto text = read_text(path);
  if (!text)
    return std::unexpected(text.error());
  if (!*text || is_blank(**text))
    return {};
  auto document = parse_toml(std::move(**text));
  if (!document)
    return std::unexpected(document.error());
  // Without a state there is no record of an earlier provider. A provider other than
  // ours is then the user's own choice and stays; only ours is taken out.
  std::optional<std::string> previous;
  if (state) {
    previous = state->previous_model_provider;
  } else if (auto current = current_model_provider(*document); current != provider_id) {
    previous = std::move(current);
  }
  remove_provider(*document, previous);
  return write_text(path, document->render(), FileAccess::owner_only);
}

std::expected<void, std::string> restore_auth(const Home& home, const PaneState& state) {
  const Home path = home / auth_file;
  if (state.auth_backup)
    return write_text(path, *state.auth_backup, FileAccess::owner_only);
  if (path_exists(path) && ::unlink(path.c_str()) != 0) {
    return std::unexpected("删除 auth.json 失败: " + os_error(errno));
  }
  return {};
}

}  // namespace

std::expected<CodexConfigStatus, std::string> apply_codex_config(
    const std::string& api_key, const std::string& api_base,
    const std::vector<CodexCatalogModelInput>& models) {
  if (is_blank(api_key))
    return std::unexpected(std::string("api_key 为空"));
  auto home = codex_home();
  if (!home)
    return std::unexpected(home.error());
  if (auto created = ensure_codex_home(*home); !created)
    return std::unexpected(created.error());
  OperationLock lock(*home);
  return apply_in(*home, api_key, api_base, models);
}

std::expected<CodexConfigStatus, std::string> install_codex_config() {
  auto home = codex_home();
  if (!home)
    return std::unexpected(home.error());
  OperationLock lock(*home);
  auto state = load_state(*home);
  if (!state)
    return std::unexpected(state.error());
  if (!*state) {
    return std::unexpected(std::string("尚无 Ostrel 备份状态，请先完成一键授权登录"));
  }
  const PaneState& saved = **state;
  if (saved.api_key.empty()) {
    return std::unexpected(std::string("备份中无 API Key，请重新授权登录"));
  }
  if (is_blank(saved.api_key))
    return std::unexpected(std::string("api_key 为空"));
  if (auto created = ensure_codex_home(*home); !created)
    return std::unexpected(created.error());
  return apply_in(*home, saved.api_key, saved.base_url, saved.models);
}

std::expected<CodexConfigStatus, std::string> clear_codex_config() {
  auto home = codex_home();
  if (!home)
    return std::unexpected(home.error());
  if (auto created = ensure_codex_home(*home); !created)
    return std::unexpected(created.error());
  OperationLock lock(*home);
  auto state = load_state(*home);
  if (!state)
    return std::unexpected(state.error());

  if (auto restored = restore_config(*home, *state); !restored) {
    return std::unexpected(restored.error());
  }
  if (*state) {
    if (auto restored = restore_auth(*home, **state); !restored) {
      return std::unexpected(restored.error());
    }
    // The user's files are back at this point; a state file that cannot be removed
    // is not worth failing the clear for.
    ::unlink((*home / state_file).c_str());
  }
  for (const char* name : {catalog_file, legacy_catalog_file}) {
    if (auto removed = remove_if_present(*home / name); !removed) {
      return std::unexpected(removed.error());
    }
  }
  const Home skill = image_skill_dir(*home);
  if (path_exists(skill)) {
    std::error_code error;
    std::filesystem::remove_all(skill, error);
    if (error) {
      return std::unexpected("删除 " + path_text(skill) + " 失败: " + os_error(error.value()));
    }
  }
  return status_from(*home, std::nullopt);
}

}  // namespace ostrel::codex_config
