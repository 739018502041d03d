#include "app/codex_watch.h"

#include "codex_config/file_names.h"
#include "codex_config/home.h"
#include "codex_config/messages.h"
#include "codex_config/operation_lock.h"
#include "store/pages_store.h"
#include "surface/names.h"

namespace ostrel::app {
namespace {

// Whether the last usage sync says the account has no plan. Before any sync nothing is
// known, and the state's "applied" (written after a sign-in) stands for the account.
bool known_without_plan(const nlohmann::ordered_json& usage) {
  if (!usage.is_object() || !usage.contains("record"))
    return false;
  const auto& record = usage["record"];
  return !record.is_object() || !record.contains("plan") || record["plan"].is_null();
}

}  // namespace

std::expected<std::unique_ptr<CodexWatch>, shell::Error> CodexWatch::start(
    shell::Platform& platform, store::StoreRegistry& stores, shell::SerialExecutor& executor,
    const commands::CommandSet& commands, const shell::KeptViewState& kept, Options options) {
  std::unique_ptr<CodexWatch> watch(
      new CodexWatch(platform, stores, executor, commands, kept, std::move(options)));
  auto files = platform.watch_files(watch->options_.home,
                                    {codex_config::config_file, codex_config::auth_file},
                                    [weak = std::weak_ptr(watch->self_)] {
                                      if (auto self = weak.lock())
                                        (*self)->changed();
                                    });
  if (!files)
    return std::unexpected(files.error());
  watch->files_ = std::move(*files);
  return watch;
}

CodexWatch::CodexWatch(shell::Platform& platform, store::StoreRegistry& stores,
                       shell::SerialExecutor& executor, const commands::CommandSet& commands,
                       const shell::KeptViewState& kept, Options options)
    : platform_(platform),
      stores_(stores),
      executor_(executor),
      commands_(commands),
      kept_(kept),
      options_(std::move(options)) {}

void CodexWatch::changed() {
  if (look_pending_)
    return;
  look_pending_ = true;
  platform_.run_later(options_.settle, [weak = std::weak_ptr(self_)] {
    if (auto self = weak.lock())
      (*self)->look();
  });
}

void CodexWatch::look() {
  look_pending_ = false;
  // What only the main loop knows, taken now; the home is read on the executor, after
  // whatever configuration command is queued before this look.
  const std::optional<std::string> key = store::signed_in_key(stores_);
  const bool subscribed = !known_without_plan(kept_.usage());
  const bool repair_on = store::repair_switch_on(stores_);
  executor_.post([&platform = platform_, &commands = commands_, home = options_.home,
                  memory = memory_, weak = std::weak_ptr(self_), key, subscribed, repair_on] {
    auto part = codex_config::find_our_part(home);
    // A home that cannot be read or locked now gets its look at the next change.
    if (!part)
      return;
    // With something of ours to judge, it is read again under the operation lock: another
    // process's apply or clear may be half done. Such a look is made again once it settles.
    if (part->applied) {
      auto lock = codex_config::OperationLock::try_acquire(home);
      if (!lock)
        return;
      if (!*lock) {
        platform.run_on_main([weak] {
          if (auto self = weak.lock())
            (*self)->changed();
        });
        return;
      }
      part = codex_config::find_our_part(home);
      if (!part)
        return;
      // The lock goes with this block, before a repair takes it again.
    }
    WatchFacts facts{.home = *part,
                     .signed_in = key && *key == part->api_key,
                     .subscribed = subscribed,
                     .repair_on = repair_on};
    const WatchAction action = memory->next(facts, std::chrono::steady_clock::now());
    commands::CommandResult repaired;
    if (action == WatchAction::repair)
      repaired = commands.call(surface::kInstallCodexConfig, nlohmann::json::object(),
                               commands::CallContext{.window_label = "codex-watch"});
    platform.run_on_main([weak, action, repaired = std::move(repaired)] {
      if (auto self = weak.lock())
        (*self)->report(action, repaired);
    });
  });
}

void CodexWatch::report(WatchAction action, const commands::CommandResult& repaired) {
  platform_.emit_all(surface::kConfigChangedEvent, nullptr);
  if (!repaired) {
    platform_.emit_all(surface::kConfigErrorEvent,
                       "自动恢复 Codex 接入失败: " + repaired.error().text);
    return;
  }
  if (auto notice = watch_notice(action))
    platform_.show_notification(notice->title, notice->body, [](auto) {});
}

std::expected<CodexWatch::Options, codex_config::Error> codex_watch_options() {
  auto home = codex_config::codex_home();
  if (!home)
    return std::unexpected(home.error());
  return CodexWatch::Options{.home = *home};
}

}  // namespace ostrel::app
