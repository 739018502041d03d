#include "codex_config/operations.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
#include "fs/set_aside.h"
#include "json/reader.h"
#include "line_merge/line_diff.h"
#include "line_merge/three_way_merge.h"
#include "text/unicode.h"

namespace ostrel::codex_config {

using ostrel::fs::os_error;

namespace {

using Path = std::filesystem::path;
using Text = std::optional<std::string>;

// Unlinks without looking first: a look that fails would pass for "no file" and leave
// the file while reporting it gone.
std::expected<void, std::string> remove_if_present(const Path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected("删除 " + path_text(path) + " 失败: " + os_error(errno));
  }
  return {};
}

// A write that died before its rename leaves a temporary file, possibly holding the
// key; under the lock nothing else is writing, so every one left is stale.
void sweep_temporaries(const Path& home) {
  const Path skill = image_skill_dir(home);
  for (const Path& folder : {home, skill, skill / "scripts", skill / "agents"})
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

// Whether the file is exactly one that the state says we wrote.
bool unchanged_since_written(const std::string& current, const std::vector<std::string>& written) {
  return std::ranges::find(written, sha256_hex(current)) != written.end();
}

// Of the texts we may have written last (two while an apply is under way), the one
// the file now differs least from: the base of what happened since.
const std::string& closest_written(const std::vector<std::string>& texts, std::string_view now) {
  const std::vector<std::string_view> current = line_merge::split_lines(now);
  const std::string* best = &texts.back();
  std::size_t fewest = static_cast<std::size_t>(-1);
  for (const std::string& text : texts) {
    std::size_t changed = 0;
    for (const line_merge::Hunk& hunk :
         line_merge::diff_lines(line_merge::split_lines(text), current))
      changed += (hunk.base_end - hunk.base_begin) + (hunk.other_end - hunk.other_begin);
    if (changed < fewest) {
      fewest = changed;
      best = &text;
    }
  }
  return *best;
}

std::string without_leading_blank_lines(std::string text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos || text.find_first_not_of(" \t\r", start) < end)
      break;
    start = end + 1;
  }
  return text.substr(start);
}

// What config.toml is to hold once our part is out (nothing: no file): the backup
// while the file is what we wrote; else the backup with every change made since
// (three-way, owned settings going back to the user's values); where the changes
// since meet ours, the file as it is now less our part.
std::expected<Text, std::string> config_given_back(const Text& current, const BackupRecord& state) {
  if (!current || unchanged_since_written(*current, state.config_written))
    return state.config_backup;
  if (text::is_blank(*current))
    return current;
  auto document = parse_toml(*current);
  if (!document)
    return std::unexpected(document.error());
  std::optional<toml::Document> backup;
  if (state.config_backup) {
    if (auto parsed = toml::Document::parse(*state.config_backup))
      backup = std::move(*parsed);
  }
  const bool recorded = !state.config_written_texts.empty();
  if (recorded) {
    const std::string& base = closest_written(state.config_written_texts, *current);
    if (auto written = toml::Document::parse(base)) {
      toml::Document since = *document;
      restore_written_values(since, *written);
      auto merged =
          line_merge::merge_three_way(base, state.config_backup.value_or(""), since.render());
      // Lines merged apart can still clash as TOML (a key set twice): that is a conflict
      // too, never a file Codex cannot read.
      if (merged && toml::Document::parse(*merged)) {
        if (!state.config_backup) {
          if (text::is_blank(*merged))
            return Text{};
          return without_leading_blank_lines(std::move(*merged));
        }
        return merged;
      }
    }
  }
  const std::vector<NormalizedModel> models = normalize_models(state.models);
  const std::string model = models.empty() ? fallback_model : models.front().slug;
  const OurValues ours{
      .base_url = state.base_url, .api_key = state.api_key, .catalog_path = {}, .model = model};
  std::string rest =
      remove_our_part(*document, backup ? &*backup : nullptr,
                      recorded ? OwnedValues::give_back : OwnedValues::give_back_while_ours, ours);
  if (text::is_blank(rest) && !state.config_backup)
    return Text{};
  return rest;
}

// The same for auth.json, member by member.
Text auth_given_back(const Text& current, const BackupRecord& state) {
  if (!current || unchanged_since_written(*current, state.auth_written))
    return state.auth_backup;
  if (!state.auth_written_texts.empty())
    return auth_without_ours(*current, state.auth_backup);
  return auth_without_key(*current, state.auth_backup, state.api_key);
}

// Takes what clear would give back now as the backup, so that a re-apply over a file
// changed since our last write keeps those changes for the next clear.
std::expected<void, std::string> carry_changes_into_backup(BackupRecord& state, const Text& config,
                                                           const Text& auth) {
  if (config && !unchanged_since_written(*config, state.config_written)) {
    auto back = config_given_back(config, state);
    if (!back)
      return std::unexpected(back.error());
    if (*back && text::is_blank(**back))
      back->reset();
    state.config_backup = std::move(*back);
    state.previous_model_provider.reset();
    if (state.config_backup) {
      if (auto document = toml::Document::parse(*state.config_backup)) {
        if (auto previous = current_model_provider(*document); previous != provider_id)
          state.previous_model_provider = previous;
      }
    }
  }
  if (auth && !unchanged_since_written(*auth, state.auth_written))
    state.auth_backup = auth_given_back(auth, state);
  return {};
}

// Apply on a home that exists, with the lock held and a key that is not blank.
std::expected<CodexConfigStatus, std::string> apply_in(
    const Path& home, const std::string& api_key, const std::string& api_base,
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
  BackupRecord state = fresh ? BackupRecord{} : std::move(**loaded);
  if (fresh) {
    if (*config_text && !text::is_blank(**config_text))
      state.config_backup = **config_text;
    auto previous = current_model_provider(*document);
    if (previous != provider_id)
      state.previous_model_provider = previous;
    state.auth_backup = *auth_text;
  } else if (auto carried = carry_changes_into_backup(state, *config_text, *auth_text); !carried) {
    return std::unexpected(carried.error());
  }
  state.version = 2;
  state.applied = true;
  state.api_key = api_key;
  state.base_url = base_url;
  state.models.clear();
  for (const NormalizedModel& model : models)
    state.models.push_back(to_model_input(model));

  // Our own files first: a failure there leaves Codex as it was.
  auto catalog_path = write_catalog(home, *catalog);
  if (!catalog_path)
    return std::unexpected(catalog_path.error());
  if (auto skill = install_image2_skill(home); !skill)
    return std::unexpected(skill.error());
  const std::string model = models.empty() ? fallback_model : models.front().slug;
  write_owned_settings(
      *document,
      OurValues{
          .base_url = base_url, .api_key = api_key, .catalog_path = *catalog_path, .model = model});
  const std::string config_out = document->render();
  const std::string auth_out = auth_with_key(*auth_text, api_key);

  // The backups and both what we wrote before and what we are about to write are on
  // disk before the user's files change: should the process die between two writes,
  // the next apply keeps the user's backups and a clear still recognises every file
  // of ours.
  state.config_written.push_back(sha256_hex(config_out));
  state.auth_written.push_back(sha256_hex(auth_out));
  state.config_written_texts.push_back(config_out);
  state.auth_written_texts.push_back(auth_out);
  if (auto saved = save_state(home, state); !saved)
    return std::unexpected(saved.error());
  // config.toml switches Codex over (our provider carries the key); auth.json only
  // completes it, so a failure there still leaves a working Codex, and says so.
  if (auto written = write_text(home / config_file, config_out, FileAccess::owner_only); !written)
    return std::unexpected(written.error());
  if (auto written = write_text(home / auth_file, auth_out, FileAccess::owner_only); !written)
    return std::unexpected(written.error() +
                           "；config.toml 已指向 Ostrel，Codex 可以使用，但 auth.json 未更新");
  for (auto* list : {&state.config_written, &state.auth_written, &state.config_written_texts,
                     &state.auth_written_texts})
    list->erase(list->begin(), list->end() - 1);
  if (auto saved = save_state(home, state); !saved)
    return std::unexpected(saved.error());
  return status_from(home, state);
}

// Writes the text, or removes the file when there is to be none.
std::expected<void, std::string> put_back(const Path& path, const Text& current, const Text& rest,
                                          const char* removal_error) {
  if (rest == current)
    return {};
  if (rest)
    return write_text(path, *rest, FileAccess::owner_only);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(removal_error != nullptr
                               ? std::string(removal_error) + os_error(errno)
                               : "删除 " + path_text(path) + " 失败: " + os_error(errno));
  }
  return {};
}

std::expected<void, std::string> restore_config(const Path& home, const BackupRecord& state) {
  const Path path = home / config_file;
  auto current = read_text(path);
  if (!current)
    return std::unexpected(current.error());
  auto rest = config_given_back(*current, state);
  if (!rest)
    return std::unexpected(rest.error());
  return put_back(path, *current, *rest, nullptr);
}

std::expected<void, std::string> restore_auth(const Path& home, const BackupRecord& state) {
  const Path path = home / auth_file;
  auto current = read_text(path);
  if (!current)
    return std::unexpected(current.error());
  return put_back(path, *current, auth_given_back(*current, state), "删除 auth.json 失败: ");
}

// The model slugs of our catalog file, when it is there and readable.
Clues clues_of(const Path& home) {
  Clues clues;
  auto text = read_text(home / catalog_file);
  if (!text || !*text)
    return clues;
  auto catalog = json::parse_value(**text);
  if (!catalog || !catalog->is_object() || !catalog->contains("models") ||
      !(*catalog)["models"].is_array())
    return clues;
  for (const auto& entry : (*catalog)["models"]) {
    if (entry.is_object() && entry.contains("slug") && entry["slug"].is_string())
      clues.our_models.push_back(entry["slug"].get<std::string>());
  }
  return clues;
}

// Without a record of what we wrote: only what is recognisably ours comes out of
// config.toml. When a record was there but could not be read (`record_lost`), our
// catalog's models count as ours and our key comes out of auth.json where it is our
// provider's token (read before the provider goes). Gives the settings kept that may
// be ours.
std::expected<std::vector<std::string>, std::string> strip_without_record(const Path& home,
                                                                          bool record_lost) {
  const Path path = home / config_file;
  auto text = read_text(path);
  if (!text)
    return std::unexpected(text.error());
  if (!*text || text::is_blank(**text))
    return std::vector<std::string>{};
  auto document = parse_toml(**text);
  if (!document)
    return std::unexpected(document.error());
  std::optional<std::string> token;
  for (const OwnedSetting& row : owned_settings()) {
    if (row.is_table()) {
      auto value = document->get(row.path());
      const toml::Value* found = value ? value->find("experimental_bearer_token") : nullptr;
      if (found != nullptr && found->get_if<std::string>() != nullptr)
        token = *found->get_if<std::string>();
    }
  }
  std::vector<std::string> kept =
      remove_recognisable(*document, record_lost ? clues_of(home) : Clues{});
  if (auto written = put_back(path, *text, document->render(), nullptr); !written)
    return std::unexpected(written.error());
  if (token && record_lost) {
    const Path auth_path = home / auth_file;
    auto auth = read_text(auth_path);
    if (!auth)
      return std::unexpected(auth.error());
    if (*auth) {
      if (auto rest = auth_without_key(**auth, std::nullopt, *token); rest && *rest != **auth) {
        if (auto written = write_text(auth_path, *rest, FileAccess::owner_only); !written)
          return std::unexpected(written.error());
      }
    }
  }
  return kept;
}
std::expected<CodexConfigStatus, std::string> clear_in(const Path& home) {
  const Path state_path = home / state_file;
  // Bytes: a state that is not UTF-8 is as undecodable as a truncated one.
  auto state_text = read_bytes(state_path);
  if (!state_text)
    return std::unexpected(state_text.error());
  std::optional<BackupRecord> state;
  std::string unreadable;
  if (*state_text) {
    auto decoded = decode_state(**state_text);
    if (decoded) {
      state = std::move(*decoded);
    } else {
      // Refusing would leave no way out but deleting the file, backups and all.
      auto aside = fs::set_aside(state_path);
      if (!aside) {
        return std::unexpected((aside.error().kept_both ? "删除 " : "移动 ") +
                               path_text(state_path) + " 失败: " + os_error(aside.error().error));
      }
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
  } else {
    auto kept = strip_without_record(home, !unreadable.empty());
    if (!kept)
      return std::unexpected(kept.error());
    if (!unreadable.empty() && !kept->empty()) {
      std::string names;
      for (const std::string& name : *kept)
        names += (names.empty() ? "" : "、") + name;
      unreadable += "；无法判断 " + names + " 是否为你原有的设置，已保留";
    }
  }
  for (const char* name : {catalog_file, legacy_catalog_file}) {
    if (auto removed = remove_if_present(home / name); !removed)
      return std::unexpected(removed.error());
  }
  // Removing a folder that is not there is no error.
  const Path skill = image_skill_dir(home);
  std::error_code error;
  std::filesystem::remove_all(skill, error);
  if (error)
    return std::unexpected("删除 " + path_text(skill) + " 失败: " + os_error(error.value()));
  // The skills folder goes too when ours was all it held (it was made for ours);
  // one with anything else in it refuses, and stays.
  ::rmdir(skill.parent_path().c_str());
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
      true, [&](const Path& home) { return apply_in(home, api_key, api_base, models); });
}

std::expected<CodexConfigStatus, std::string> install_codex_config() {
  const std::string no_state = "尚无 Ostrel 备份状态，请先完成一键授权登录";
  // A home that is not there holds no state; it is not created to say so.
  if (auto home = codex_home(); home && !path_exists(*home))
    return std::unexpected(no_state);
  return with_locked_home(
      false, [&](const Path& home) -> std::expected<CodexConfigStatus, std::string> {
        auto state = load_state(home);
        if (!state)
          return std::unexpected(state.error());
        if (!*state)
          return std::unexpected(no_state);
        const BackupRecord& saved = **state;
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
