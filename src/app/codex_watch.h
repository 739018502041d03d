// The watch on the Codex home while the app runs: a change to config.toml or auth.json
// gets one look shortly after its burst of writes, on the serial executor, so it never
// overlaps the user's apply, install or clear and judges what they left. What it does is
// the rule of codex_watch_rule.h; a repair is the install command, and every look tells the
// pages to refresh their Codex badge.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "app/codex_watch_rule.h"
#include "codex_config/error.h"
#include "commands/command_set.h"
#include "shell/platform/platform.h"
#include "shell/serial_executor.h"
#include "shell/view_state.h"
#include "store/key_value_store.h"

namespace ostrel::app {

class CodexWatch {
 public:
  struct Options {
    std::filesystem::path home;
    // A burst of writes gets one look this long after its first event.
    std::chrono::milliseconds settle{300};
  };

  // Lives on the main loop. `platform`, `stores`, `executor`, `commands` and `kept`
  // outlive the watch, and the executor is stopped before it goes. Errors: the platform's,
  // when the home cannot be watched.
  [[nodiscard]] static std::expected<std::unique_ptr<CodexWatch>, shell::Error> start(
      shell::Platform& platform, store::StoreRegistry& stores, shell::SerialExecutor& executor,
      const commands::CommandSet& commands, const shell::KeptViewState& kept, Options options);

  CodexWatch(const CodexWatch&) = delete;
  CodexWatch& operator=(const CodexWatch&) = delete;

 private:
  CodexWatch(shell::Platform& platform, store::StoreRegistry& stores,
             shell::SerialExecutor& executor, const commands::CommandSet& commands,
             const shell::KeptViewState& kept, Options options);

  void changed();
  void look();
  void report(WatchAction action, const commands::CommandResult& repaired);

  shell::Platform& platform_;
  store::StoreRegistry& stores_;
  shell::SerialExecutor& executor_;
  const commands::CommandSet& commands_;
  const shell::KeptViewState& kept_;
  Options options_;
  std::unique_ptr<shell::FileWatch> files_;
  bool look_pending_ = false;
  // Used on the executor only, where the looks run one at a time.
  std::shared_ptr<WatchMemory> memory_ = std::make_shared<WatchMemory>();
  // Scheduled tasks and answers hold a weak share: they do nothing once the watch is gone.
  std::shared_ptr<CodexWatch*> self_ = std::make_shared<CodexWatch*>(this);
};

// The Codex home this process writes (CODEX_HOME or ~/.codex). Errors: its resolution's.
[[nodiscard]] std::expected<CodexWatch::Options, codex_config::Error> codex_watch_options();

}  // namespace ostrel::app
