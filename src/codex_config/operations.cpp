#include "codex_config/operations.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <variant>

#include "codex_config/apply_decision.h"
#include "codex_config/base_url.h"
#include "codex_config/catalog.h"
#include "codex_config/clear_decision.h"
#include "codex_config/file_names.h"
#include "codex_config/home.h"
#include "codex_config/home_snapshot.h"
#include "codex_config/image_skill.h"
#include "codex_config/operation_lock.h"
#include "codex_config/text_file.h"
#include "codex_process/system_world.h"
#include "fs/os_error.h"
#include "fs/set_aside.h"
#include "text/unicode.h"

namespace ostrel::codex_config {

using ostrel::fs::os_error;

namespace {

using Path = std::filesystem::path;
using Text = std::optional<std::string>;

// How often an operation decides again when Codex keeps writing its files meanwhile.
constexpr int attempts = 3;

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

// The image skill; the skills folder goes too when it was made for ours and ours was
// all it held (one with anything else in it refuses, and stays).
std::expected<void, std::string> remove_skill(const Path& home, bool made_for_ours) {
  // Removing a folder that is not there is no error.
  const Path skill = image_skill_dir(home);
  std::error_code error;
  std::filesystem::remove_all(skill, error);
  if (error)
    return std::unexpected("删除 " + path_text(skill) + " 失败: " + os_error(error.value()));
  if (made_for_ours)
    ::rmdir(skill.parent_path().c_str());
  return {};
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

// A checked write of one file of the snapshot: done, or the file is no longer the one
// read (someone wrote it since: decide again), or why it failed.
enum class Written { done, changed_since_read };

std::expected<Written, std::string> write_checked(const Path& path, const ReadFile& read,
                                                  const Text& text) {
  if (text == read.bytes)
    return Written::done;
  auto replaced = replace_text(path, text, read.identity, FileAccess::owner_only);
  if (replaced)
    return Written::done;
  if (std::holds_alternative<ChangedSinceRead>(replaced.error()))
    return Written::changed_since_read;
  return std::unexpected(std::get<std::string>(replaced.error()));
}

std::string kept_changing(const Path& home) {
  return path_text(home / config_file) + " 或 " + path_text(home / auth_file) +
         " 在写入时一再被其他程序修改，请稍后再试";
}

// What a failure after config.toml already points at our provider must add.
constexpr const char* switched_config =
    "；config.toml 已指向 Ostrel，Codex 可以使用，但 auth.json 未更新";
constexpr const char* switched_both = "；config.toml 和 auth.json 已指向 Ostrel，Codex 可以使用";

// The Codex programs here, each asked for its version within a few seconds.
std::vector<codex_process::InstalledCodex> installed_codex() {
  codex_process::SystemWorld world(std::chrono::seconds(5));
  return codex_process::find_installed_codex(world);
}

// Apply on a home that exists, with the lock held and a key that is not blank.
std::expected<CodexConfigStatus, std::string> apply_in(
    const Path& home, const std::string& api_key, const std::string& api_base,
    const std::vector<CodexCatalogModelInput>& inputs,
    std::span<const codex_process::InstalledCodex> found) {
  const std::string base_url = normalize_base_url(api_base);
  const std::vector<NormalizedModel> models = normalize_models(inputs);
  // Everything is read and checked before the first write, so a refused input
  // leaves the home as it was.
  auto catalog = build_catalog(models);
  if (!catalog)
    return std::unexpected(catalog.error());
  bool own_files_written = false;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    auto snapshot = read_home(home);
    if (!snapshot)
      return std::unexpected(snapshot.error());
    auto plan = decide_apply(*snapshot, api_key, base_url, models, catalog_path_text(home), found);
    if (!plan)
      return std::unexpected(plan.error());

    // Our own files first: a failure there leaves Codex as it was. The skill before
    // the catalog, since a home where it cannot go (a file named "skills") refuses it.
    if (!own_files_written) {
      if (auto skill = install_image2_skill(home); !skill)
        return std::unexpected(skill.error());
      if (auto written = write_catalog(home, *catalog); !written) {
        // A first apply that failed leaves nothing of ours behind.
        if (!snapshot->state.bytes)
          (void)remove_skill(home, plan->state.created_skills_folder);
        return std::unexpected(written.error());
      }
      own_files_written = true;
    }
    // The backups and both what we wrote before and what we are about to write are on
    // disk before the user's files change: should the process die between two writes,
    // the next apply keeps the user's backups and a clear still recognises every file
    // of ours.
    BackupRecord& state = plan->state;
    if (auto saved = save_state(home, state); !saved)
      return std::unexpected(saved.error());
    // config.toml switches Codex over (our provider carries the key); auth.json only
    // completes it, so a failure there still leaves a working Codex, and says so.
    auto config = write_checked(home / config_file, snapshot->config, plan->config);
    if (!config)
      return std::unexpected(config.error());
    if (*config == Written::changed_since_read)
      continue;
    auto auth = write_checked(home / auth_file, snapshot->auth, plan->auth);
    if (!auth)
      return std::unexpected(auth.error() + switched_config);
    if (*auth == Written::changed_since_read)
      continue;
    for (auto* list : {&state.config_written, &state.auth_written, &state.config_written_texts,
                       &state.auth_written_texts})
      list->erase(list->begin(), list->end() - 1);
    if (auto saved = save_state(home, state); !saved)
      return std::unexpected(saved.error() + switched_both);
    auto status = status_from(home, state);
    if (!status)
      return std::unexpected(status.error() + switched_both);
    return status;
  }
  return std::unexpected(kept_changing(home));
}

// Our own files, once the user's are given back.
std::expected<void, std::string> remove_our_files(const Path& home, const ClearPlan& plan) {
  for (const char* name : {catalog_file, legacy_catalog_file}) {
    if (auto removed = remove_if_present(home / name); !removed)
      return removed;
  }
  return remove_skill(home, plan.remove_skills_folder);
}

std::expected<CodexConfigStatus, std::string> clear_in(const Path& home) {
  const Path state_path = home / state_file;
  bool config_restored = false;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    auto snapshot = read_home(home);
    if (!snapshot)
      return std::unexpected(snapshot.error());
    auto plan = decide_clear(*snapshot);
    if (!plan)
      return std::unexpected(plan.error());
    auto config = write_checked(home / config_file, snapshot->config, plan->config);
    if (!config)
      return std::unexpected(config.error());
    if (*config == Written::changed_since_read)
      continue;
    config_restored = config_restored || plan->config != snapshot->config.bytes;
    const std::string after_config =
        config_restored ? "；config.toml 已还原，但 auth.json 中仍有 Ostrel 的 API Key，请再次清除"
                        : "";
    auto auth = write_checked(home / auth_file, snapshot->auth, plan->auth);
    if (!auth)
      return std::unexpected(auth.error() + after_config);
    if (*auth == Written::changed_since_read)
      continue;

    const bool restored = config_restored || plan->auth != snapshot->auth.bytes;
    const std::string after_both =
        restored ? "；config.toml 和 auth.json 已还原，请再次清除以删除 Ostrel 的其余文件" : "";
    std::string notice;
    if (plan->record == ClearPlan::Record::usable) {
      if (auto removed = remove_if_present(state_path); !removed)
        return std::unexpected(removed.error() + after_both);
    } else if (plan->record == ClearPlan::Record::unreadable) {
      // Refusing would leave no way out but deleting the file, backups and all.
      auto aside = fs::set_aside(state_path);
      if (!aside) {
        return std::unexpected((aside.error().kept_both ? "删除 " : "移动 ") +
                               path_text(state_path) + " 失败: " + os_error(aside.error().error) +
                               after_both);
      }
      notice = plan->state_error + "；已将它移到 " + path_text(*aside) +
               " 保留，并在没有备份的情况下清除了 Ostrel 配置";
    } else if (plan->found_ours) {
      notice = "未找到 Ostrel 的备份状态 " + path_text(state_path) +
               "；已在没有备份的情况下清除了 Ostrel 配置";
    }
    if (!notice.empty() && !plan->kept.empty()) {
      std::string names;
      for (const std::string& name : plan->kept)
        names += (names.empty() ? "" : "、") + name;
      notice += "；无法判断 " + names + " 是否为你原有的设置，已保留";
    }
    if (auto removed = remove_our_files(home, *plan); !removed)
      return std::unexpected(removed.error() + after_both);
    if (!notice.empty())
      return std::unexpected(notice);
    auto status = status_from(home, std::nullopt);
    if (!status)
      return std::unexpected(status.error() + after_both);
    return status;
  }
  return std::unexpected(kept_changing(home));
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
  // Found before the lock is taken: each Codex is a program to run.
  const std::vector<codex_process::InstalledCodex> found = installed_codex();
  return with_locked_home(
      true, [&](const Path& home) { return apply_in(home, api_key, api_base, models, found); });
}

std::expected<CodexConfigStatus, std::string> install_codex_config() {
  const std::string no_state = "尚无 Ostrel 备份状态，请先完成一键授权登录";
  // A home that is not there holds no state; it is not created to say so.
  if (auto home = codex_home(); home && !path_exists(*home))
    return std::unexpected(no_state);
  const std::vector<codex_process::InstalledCodex> found = installed_codex();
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
        return apply_in(home, saved.api_key, saved.base_url, saved.models, found);
      });
}

std::expected<CodexConfigStatus, std::string> clear_codex_config() {
  return with_locked_home(true, clear_in);
}

}  // namespace ostrel::codex_config
