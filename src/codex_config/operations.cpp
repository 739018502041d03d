#include "codex_config/operations.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>

#include "codex_config/auth.h"
#include "codex_config/base_url.h"
#include "codex_config/catalog.h"
#include "codex_config/config_edit.h"
#include "codex_config/file_names.h"
#include "codex_config/fingerprint.h"
#include "codex_config/home.h"
#include "codex_config/image_skill.h"
#include "codex_config/operation_lock.h"
#include "codex_config/text_file.h"
#include "fs/os_error.h"
#include "text/unicode.h"

namespace ostrel::codex_config {

using ostrel::fs::os_error;

namespace {

using Home = std::filesystem::path;
using Text = std::optional<std::string>;

// Unlinks without looking first: a look that fails would pass for "no file" and leave
// the file while reporting it gone.
std::expected<void, std::string> remove_if_present(const Home& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected("删除 " + path_text(path) + " 失败: " + os_error(errno));
  }
  return {};
}

// A write that died before its rename leaves a temporary file, possibly holding the
// key; under the lock nothing else is writing, so every one left is stale.
void sweep_temporaries(const Home& home) {
  const Home skill = image_skill_dir(home);
  for (const Home& folder : {home, skill, skill / "scripts", skill / "agents"})
    fs::remove_stale_temporaries(folder);
}

// Runs `operation` on the Codex home with its lock held and stale temporaries swept,
// creating the home first when asked to.
template <typename Operation>
std::expected<CodexConfigStatus, std::string> with_locked_home(bool create, Operation operation) {
  auto home = codex_home();
  if (!home)
    return std::unexpected(home.error());
  if (create) {
    if (auto created = ensure_codex_home(*home); !created)
      return std::unexpected(created.error());
  }
  auto lock = OperationLock::acquire(*home);
  if (!lock)
    return std::unexpected(lock.error());
  sweep_temporaries(*home);
  return operation(*home);
}

// The document of a config.toml text; none or a blank one is an empty document.
std::expected<toml::Document, std::string> document_of(const Text& text) {
  if (!text || text::is_blank(*text))
    return toml::Document{};
  return parse_toml(*text);
}

// Apply on a home that exists, with the lock held and a key that is not blank.
std::expected<CodexConfigStatus, std::string> apply_in(
    const Home& home, const std::string& api_key, const std::string& api_base,
    const std::vector<CodexCatalogModelInput>& inputs) {
  const std::string base_url = normalize_base_url(api_base);
  const std::vector<NormalizedModel> models = normalize_models(inputs);

  // Everything is read and checked before the first write, so a refused input
  // leaves the home as it was.
  auto catalog = build_catalog(models);
  if (!catalog)
    return std::unexpected(catalog.error());
  auto config_text = read_text(home / config_file);
  if (!config_text)
    return std::unexpected(config_text.error());
  auto document = document_of(*config_text);
  if (!document)
    return std::unexpected(document.error());
  auto loaded = load_state(home);
  if (!loaded)
    return std::unexpected(loaded.error());
  auto auth_text = read_text(home / auth_file);
  if (!auth_text)
    return std::unexpected(auth_text.error());

  // Every saved state was saved after the first apply took the backups, so a null
  // backup in a loaded state means the user had no such file. Taking it again would
  // record our own key as the user's configuration.
  const bool fresh = !loaded->has_value();
  PaneState state = fresh ? PaneState{} : std::move(**loaded);
  if (fresh) {
    if (*config_text && !text::is_blank(**config_text))
      state.config_backup = **config_text;
    auto previous = current_model_provider(*document);
    if (previous != provider_id)
      state.previous_model_provider = previous;
    state.auth_backup = *auth_text;
  }
  state.version = 2;
  state.applied = true;
  state.api_key = api_key;
  state.base_url = base_url;
  state.models.clear();
  for (const NormalizedModel& model : models)
    state.models.push_back(to_model_input(model));
  auto catalog_path = write_catalog(home, *catalog);
  if (!catalog_path)
    return std::unexpected(catalog_path.error());
  upsert_provider(*document, base_url, api_key, *catalog_path, models);
  enable_skills_feature(*document);
  const std::string config_out = document->render();
  const std::string auth_out = auth_with_key(*auth_text, api_key);

  // The backups and the fingerprints of both what we wrote before and what we are
  // about to write are on disk before the user's files change: should the process
  // die between two writes, the next apply keeps the user's backups and a clear
  // still recognises every file of ours.
  state.config_written.push_back(sha256_hex(config_out));
  state.auth_written.push_back(sha256_hex(auth_out));
  if (auto saved = save_state(home, state); !saved)
    return std::unexpected(saved.error());
  if (auto written = write_text(home / config_file, config_out, FileAccess::owner_only); !written)
    return std::unexpected(written.error());
  if (auto written = write_text(home / auth_file, auth_out, FileAccess::owner_only); !written)
    return std::unexpected(written.error());
  if (auto skill = install_image2_skill(home); !skill)
    return std::unexpected(skill.error());
  state.config_written = {state.config_written.back()};
  state.auth_written = {state.auth_written.back()};
  if (auto saved = save_state(home, state); !saved)
    return std::unexpected(saved.error());
  return status_from(home, state);
}

// Whether the file is exactly one that the state says we wrote.
bool unchanged_since_written(const std::string& current, const std::vector<std::string>& written) {
  return std::ranges::find(written, sha256_hex(current)) != written.end();
}

// Puts a file back as the backup had it, or removes it when the user had none.
std::expected<void, std::string> write_back(const Home& path, const Text& backup) {
  if (backup)
    return write_text(path, *backup, FileAccess::owner_only);
  return remove_if_present(path);
}

// What is left of config.toml once our part is out: the backup byte for byte while
// the file is what we wrote; otherwise the file as it is now, less our part.
std::expected<void, std::string> restore_config(const Home& home, const PaneState& state) {
  const Home path = home / config_file;
  auto current = read_text(path);
  if (!current)
    return std::unexpected(current.error());
  if (!*current || unchanged_since_written(**current, state.config_written))
    return write_back(path, state.config_backup);
  if (text::is_blank(**current))
    return {};
  const std::string& now = **current;
  auto document = parse_toml(now);
  if (!document)
    return std::unexpected(document.error());
  std::optional<toml::Document> backup;
  if (state.config_backup) {
    if (auto parsed = toml::Document::parse(*state.config_backup))
      backup = std::move(*parsed);
  }
  const std::vector<NormalizedModel> models = normalize_models(state.models);
  remove_our_part(*document, backup ? &*backup : nullptr,
                  models.empty() ? fallback_model : models.front().slug);
  std::string rest = document->render();
  if (text::is_blank(rest) && !state.config_backup)
    return remove_if_present(path);
  if (rest == now)
    return {};
  return write_text(path, rest, FileAccess::owner_only);
}

std::expected<void, std::string> restore_auth(const Home& home, const PaneState& state) {
  const Home path = home / auth_file;
  auto current = read_text(path);
  if (!current)
    return std::unexpected(current.error());
  Text rest;  // what auth.json is to hold; nothing: no file
  if (!*current || unchanged_since_written(**current, state.auth_written)) {
    rest = state.auth_backup;
  } else {
    rest = auth_without_key(**current, state.auth_backup, state.api_key);
    if (rest == *current)
      return {};
  }
  if (rest)
    return write_text(path, *rest, FileAccess::owner_only);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    return std::unexpected("删除 auth.json 失败: " + os_error(errno));
  return {};
}

// Without a state there is no record of what we wrote: only our provider and catalog
// pointer come out, and `model_provider` only while it is ours.
std::expected<void, std::string> strip_config(const Home& home) {
  const Home path = home / config_file;
  auto text = read_text(path);
  if (!text)
    return std::unexpected(text.error());
  if (!*text || text::is_blank(**text))
    return {};
  auto document = parse_toml(std::move(**text));
  if (!document)
    return std::unexpected(document.error());
  remove_provider(*document, std::nullopt);
  return write_text(path, document->render(), FileAccess::owner_only);
}

// Moves an undecodable state aside, kept for recovery; gives its new path.
std::expected<Home, std::string> move_aside(const Home& state_path) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  char stamp[32] = "";
  if (::gmtime_r(&now, &utc) != nullptr)
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  for (int attempt = 0;; ++attempt) {
    Home aside = state_path;
    std::string suffix = ".corrupt-";
    suffix.append(stamp);
    if (attempt > 0)
      suffix.append("-").append(std::to_string(attempt));
    aside += suffix;
    // A link never replaces an existing file, unlike a rename.
    if (::link(state_path.c_str(), aside.c_str()) == 0) {
      if (::unlink(state_path.c_str()) != 0)
        return std::unexpected("删除 " + path_text(state_path) + " 失败: " + os_error(errno));
      return aside;
    }
    if (errno != EEXIST || attempt >= 100)
      return std::unexpected("移动 " + path_text(state_path) + " 失败: " + os_error(errno));
  }
}

std::expected<CodexConfigStatus, std::string> clear_in(const Home& home) {
  const Home state_path = home / state_file;
  auto state_text = read_text(state_path);
  if (!state_text)
    return std::unexpected(state_text.error());
  std::optional<PaneState> state;
  std::string unreadable;
  if (*state_text) {
    auto decoded = decode_state(**state_text);
    if (decoded) {
      state = std::move(*decoded);
    } else {
      // Refusing would leave no way out but deleting the file, backups and all.
      auto aside = move_aside(state_path);
      if (!aside)
        return std::unexpected(aside.error());
      unreadable = decoded.error() + "；已将它移到 " + path_text(*aside) +
                   " 保留，并在没有备份的情况下清除了 Ostrel 配置";
    }
  }

  if (state) {
    if (auto restored = restore_config(home, *state); !restored)
      return std::unexpected(restored.error());
    if (auto restored = restore_auth(home, *state); !restored)
      return std::unexpected(restored.error());
    if (::unlink(state_path.c_str()) != 0 && errno != ENOENT)
      return std::unexpected("删除 " + path_text(state_path) + " 失败: " + os_error(errno));
  } else if (auto stripped = strip_config(home); !stripped) {
    return std::unexpected(stripped.error());
  }
  for (const char* name : {catalog_file, legacy_catalog_file}) {
    if (auto removed = remove_if_present(home / name); !removed)
      return std::unexpected(removed.error());
  }
  // Removing a folder that is not there is no error.
  const Home skill = image_skill_dir(home);
  std::error_code error;
  std::filesystem::remove_all(skill, error);
  if (error)
    return std::unexpected("删除 " + path_text(skill) + " 失败: " + os_error(error.value()));
  if (!unreadable.empty())
    return std::unexpected(unreadable);
  return status_from(home, std::nullopt);
}

// A key or address in another encoding would be written with replacement characters
// in its place and then fail at the service for no visible reason.
std::expected<void, std::string> check_inputs(const std::string& api_key,
                                              const std::string& api_base) {
  if (!text::is_valid_utf8(api_key))
    return std::unexpected(std::string("api_key 不是有效的 UTF-8"));
  if (text::is_blank(api_key))
    return std::unexpected(std::string("api_key 为空"));
  if (!text::is_valid_utf8(api_base))
    return std::unexpected(std::string("服务地址不是有效的 UTF-8"));
  return {};
}

}  // namespace

std::expected<CodexConfigStatus, std::string> apply_codex_config(
    const std::string& api_key, const std::string& api_base,
    const std::vector<CodexCatalogModelInput>& models) {
  if (auto checked = check_inputs(api_key, api_base); !checked)
    return std::unexpected(checked.error());
  return with_locked_home(
      true, [&](const Home& home) { return apply_in(home, api_key, api_base, models); });
}

std::expected<CodexConfigStatus, std::string> install_codex_config() {
  const std::string no_state = "尚无 Ostrel 备份状态，请先完成一键授权登录";
  // A home that is not there holds no state; it is not created to say so.
  if (auto home = codex_home(); home && !path_exists(*home))
    return std::unexpected(no_state);
  return with_locked_home(
      false, [&](const Home& home) -> std::expected<CodexConfigStatus, std::string> {
        auto state = load_state(home);
        if (!state)
          return std::unexpected(state.error());
        if (!*state)
          return std::unexpected(no_state);
        const PaneState& saved = **state;
        if (saved.api_key.empty())
          return std::unexpected(std::string("备份中无 API Key，请重新授权登录"));
        if (auto checked = check_inputs(saved.api_key, saved.base_url); !checked)
          return std::unexpected(checked.error());
        return apply_in(home, saved.api_key, saved.base_url, saved.models);
      });
}

std::expected<CodexConfigStatus, std::string> clear_codex_config() {
  return with_locked_home(true, clear_in);
}

}  // namespace ostrel::codex_config
