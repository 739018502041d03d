#include "codex_config/operations.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "codex_config/apply_decision.h"
#include "codex_config/base_url.h"
#include "codex_config/catalog.h"
#include "codex_config/clear_decision.h"
#include "codex_config/file_names.h"
#include "codex_config/home.h"
#include "codex_config/home_snapshot.h"
#include "codex_config/image_skill.h"
#include "codex_config/operation_lock.h"
#include "codex_process/system_world.h"
#include "fs/atomic_write.h"
#include "fs/os_error.h"
#include "fs/set_aside.h"
#include "fs/text_file.h"
#include "text/unicode.h"

namespace ostrel::codex_config {

using fs::os_error;

namespace {

using Path = std::filesystem::path;
using Text = std::optional<std::string>;

// The operation's failure, with what it had already done.
std::unexpected<OperationError> failed(Error error, Reached reached = Reached::nothing) {
  return std::unexpected(OperationError{.error = std::move(error), .reached = reached, .kept = {}});
}

// Our own files go whether or not they are there.
std::expected<void, Error> remove_if_present(const Path& path) {
  if (auto removed = fs::remove_if_present(path); !removed)
    return std::unexpected(from_fs(std::move(removed.error())));
  return {};
}

// How often an operation decides again when Codex keeps writing its files meanwhile.
constexpr int attempts = 3;

// A write that died before its rename leaves a temporary file, possibly holding the
// key; under the lock nothing else is writing, so every one left is stale.
void sweep_temporaries(const Path& home) {
  const Path skill = image_skill_dir(home);
  for (const Path& folder : {home, skill, skill / "scripts", skill / "agents"})
    fs::remove_stale_temporaries(folder);
}

// The image skill; the skills folder goes too when it was made for ours and ours was
// all it held (one with anything else in it refuses, and stays).
std::expected<void, Error> remove_skill(const Path& home, bool made_for_ours) {
  // Removing a folder that is not there is no error.
  const Path skill = image_skill_dir(home);
  std::error_code error;
  std::filesystem::remove_all(skill, error);
  if (error)
    return std::unexpected(Error{Code::remove_failed, path_text(skill), os_error(error.value())});
  if (made_for_ours)
    ::rmdir(skill.parent_path().c_str());
  return {};
}

// Runs `operation` on the Codex home with its lock held and stale temporaries swept,
// creating the home first when asked to.
template <typename Operation>
std::expected<CodexConfigStatus, OperationError> with_locked_home(bool create,
                                                                  Operation operation) {
  auto home = codex_home();
  if (!home)
    return failed(std::move(home.error()));
  if (create) {
    if (auto created = ensure_codex_home(*home); !created)
      return failed(std::move(created.error()));
  }
  auto lock = OperationLock::acquire(*home);
  if (!lock)
    return failed(std::move(lock.error()));
  sweep_temporaries(*home);
  return operation(*home);
}

// A checked write of one file of the snapshot: done, or the file is no longer the one
// read (someone wrote it since: decide again), or why it failed.
enum class Checked { done, changed_since_read };

std::expected<Checked, Error> write_checked(const Path& path, const fs::ReadFile& read,
                                            const Text& text) {
  if (text == read.bytes)
    return Checked::done;
  auto replaced = fs::replace_text(path, text, read.identity, fs::FileAccess::owner_only);
  if (replaced)
    return Checked::done;
  if (replaced.error().code == fs::Code::changed_since_read)
    return Checked::changed_since_read;
  return std::unexpected(from_fs(std::move(replaced.error())));
}

std::unexpected<OperationError> kept_changing(const Path& home) {
  return failed(
      Error{Code::kept_changing, path_text(home / config_file), path_text(home / auth_file)});
}

// The Codex programs here, each asked for its version within a few seconds.
std::vector<codex_process::InstalledCodex> installed_codex() {
  codex_process::SystemWorld world(std::chrono::seconds(5));
  return codex_process::find_installed_codex(world);
}

// Apply on a home that exists, with the lock held and a key that is not blank.
std::expected<CodexConfigStatus, OperationError> apply_in(
    const Path& home, const std::string& api_key, const std::string& api_base,
    const std::vector<CodexCatalogModelInput>& inputs,
    std::span<const codex_process::InstalledCodex> found) {
  const std::string base_url = normalize_base_url(api_base);
  const std::vector<NormalizedModel> models = normalize_models(inputs);
  // Everything is read and checked before the first write, so a refused input
  // leaves the home as it was.
  auto catalog = build_catalog(models);
  if (!catalog)
    return failed(std::move(catalog.error()));
  bool own_files_written = false;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    auto snapshot = read_home(home);
    if (!snapshot)
      return failed(std::move(snapshot.error()));
    auto plan = decide_apply(*snapshot, api_key, base_url, models, catalog_path_text(home), found);
    if (!plan)
      return failed(std::move(plan.error()));

    // Our own files first: a failure there leaves Codex as it was. The skill before
    // the catalog, since a home where it cannot go (a file named "skills") refuses it.
    if (!own_files_written) {
      if (auto skill = install_image2_skill(home); !skill)
        return failed(std::move(skill.error()));
      if (auto written = write_catalog(home, *catalog); !written) {
        // A first apply that failed leaves nothing of ours behind.
        if (!snapshot->state.bytes)
          (void)remove_skill(home, plan->state.created_skills_folder);
        return failed(std::move(written.error()));
      }
      own_files_written = true;
    }
    // The backups and both what we wrote before and what we are about to write are on
    // disk before the user's files change: should the process die between two writes,
    // the next apply keeps the user's backups and a clear still recognises every file
    // of ours.
    BackupRecord& state = plan->state;
    if (auto saved = save_state(home, state); !saved)
      return failed(std::move(saved.error()));
    // config.toml switches Codex over (our provider carries the key); auth.json only
    // completes it, so a failure there still leaves a working Codex, and says so.
    auto config = write_checked(home / config_file, snapshot->config, plan->config);
    if (!config)
      return failed(std::move(config.error()));
    if (*config == Checked::changed_since_read)
      continue;
    auto auth = write_checked(home / auth_file, snapshot->auth, plan->auth);
    if (!auth)
      return failed(std::move(auth.error()), Reached::config_switched);
    if (*auth == Checked::changed_since_read)
      continue;
    for (auto* list : {&state.config_written, &state.auth_written})
      list->erase(list->begin(), list->end() - 1);
    if (auto saved = save_state(home, state); !saved)
      return failed(std::move(saved.error()), Reached::both_switched);
    auto status = status_from(home, state);
    if (!status)
      return failed(std::move(status.error()), Reached::both_switched);
    return std::move(*status);
  }
  return kept_changing(home);
}

// Our own files, once the user's are given back.
std::expected<void, Error> remove_our_files(const Path& home, const ClearPlan& plan) {
  for (const char* name : {catalog_file, legacy_catalog_file}) {
    if (auto removed = remove_if_present(home / name); !removed)
      return removed;
  }
  return remove_skill(home, plan.remove_skills_folder);
}

std::expected<CodexConfigStatus, OperationError> clear_in(const Path& home) {
  const Path state_path = home / state_file;
  bool config_restored = false;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    auto snapshot = read_home(home);
    if (!snapshot)
      return failed(std::move(snapshot.error()));
    auto plan = decide_clear(*snapshot);
    if (!plan)
      return failed(std::move(plan.error()));
    auto config = write_checked(home / config_file, snapshot->config, plan->config);
    if (!config)
      return failed(std::move(config.error()));
    if (*config == Checked::changed_since_read)
      continue;
    config_restored = config_restored || plan->config != snapshot->config.bytes;
    auto auth = write_checked(home / auth_file, snapshot->auth, plan->auth);
    if (!auth)
      return failed(std::move(auth.error()),
                    config_restored ? Reached::config_restored : Reached::nothing);
    if (*auth == Checked::changed_since_read)
      continue;

    const bool restored = config_restored || plan->auth != snapshot->auth.bytes;
    const Reached after_both = restored ? Reached::both_restored : Reached::nothing;
    std::optional<Error> notice;
    if (plan->record == ClearPlan::Record::usable) {
      if (auto removed = remove_if_present(state_path); !removed)
        return failed(std::move(removed.error()), after_both);
    } else if (plan->record == ClearPlan::Record::unreadable) {
      // Refusing would leave no way out but deleting the file, backups and all.
      auto aside = fs::set_aside(state_path);
      if (!aside) {
        return failed(Error{aside.error().kept_both ? Code::remove_failed : Code::move_failed,
                            path_text(state_path), os_error(aside.error().error)},
                      after_both);
      }
      notice = Error{Code::cleared_state_set_aside, path_text(*aside), plan->state_error.detail};
    } else if (plan->found_ours) {
      notice = Error{Code::cleared_without_state, path_text(state_path), {}};
    }
    if (auto removed = remove_our_files(home, *plan); !removed)
      return failed(std::move(removed.error()), after_both);
    if (notice)
      return std::unexpected(OperationError{
          .error = std::move(*notice), .reached = Reached::nothing, .kept = plan->kept});
    auto status = status_from(home, std::nullopt);
    if (!status)
      return failed(std::move(status.error()), after_both);
    return std::move(*status);
  }
  return kept_changing(home);
}

// A key or address in another encoding would be written with replacement characters
// in its place and then fail at the service for no visible reason.
std::expected<void, Error> check_inputs(const std::string& api_key, const std::string& api_base) {
  if (!text::is_valid_utf8(api_key))
    return std::unexpected(Error{Code::api_key_not_utf8, {}, {}});
  if (text::is_blank(api_key))
    return std::unexpected(Error{Code::api_key_blank, {}, {}});
  if (!text::is_valid_utf8(api_base))
    return std::unexpected(Error{Code::api_base_not_utf8, {}, {}});
  return {};
}

}  // namespace

std::expected<CodexConfigStatus, OperationError> apply_codex_config(
    const std::string& api_key, const std::string& api_base,
    const std::vector<CodexCatalogModelInput>& models) {
  if (auto checked = check_inputs(api_key, api_base); !checked)
    return failed(std::move(checked.error()));
  // Found before the lock is taken: each Codex is a program to run.
  const std::vector<codex_process::InstalledCodex> found = installed_codex();
  return with_locked_home(
      true, [&](const Path& home) { return apply_in(home, api_key, api_base, models, found); });
}

std::expected<CodexConfigStatus, OperationError> install_codex_config() {
  // A home that is not there holds no state; it is not created to say so.
  if (auto home = codex_home(); home && !path_exists(*home))
    return failed(Error{Code::no_state, {}, {}});
  const std::vector<codex_process::InstalledCodex> found = installed_codex();
  return with_locked_home(
      false, [&](const Path& home) -> std::expected<CodexConfigStatus, OperationError> {
        auto state = load_state(home);
        if (!state)
          return failed(std::move(state.error()));
        if (!*state)
          return failed(Error{Code::no_state, {}, {}});
        const BackupRecord& saved = **state;
        if (saved.api_key.empty())
          return failed(Error{Code::no_key_in_state, {}, {}});
        if (auto checked = check_inputs(saved.api_key, saved.base_url); !checked)
          return failed(std::move(checked.error()));
        return apply_in(home, saved.api_key, saved.base_url, saved.models, found);
      });
}

std::expected<CodexConfigStatus, OperationError> clear_codex_config() {
  return with_locked_home(true, clear_in);
}

}  // namespace ostrel::codex_config
