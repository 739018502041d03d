// The weekly quota warning of the running app: while signed in, it looks at the week's usage
// shortly after start and then every 30 minutes, whether or not a window is open, and shows
// the notice the rules of account_usage/quota_warning.h call for. Each look is also a sync of
// the usage the shell keeps for the windows and the tray. The pages only sign in and out: the
// key is theirs, in their store.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "account_usage/error.h"
#include "account_usage/quota_warning.h"
#include "shell/platform/platform.h"
#include "shell/task_runner.h"
#include "shell/view_state.h"
#include "store/key_value_store.h"

namespace ostrel::app {

class QuotaWatch {
 public:
  struct Options {
    std::string api_base;
    std::chrono::milliseconds first_check;
    std::chrono::milliseconds interval;
  };

  // Schedules the first check. Lives on the main loop; the usage is fetched on `runner`,
  // whose stop abandons a fetch in flight, and kept in `kept`. `platform`, `stores` and
  // `kept` outlive the watch and the runner's tasks.
  QuotaWatch(shell::Platform& platform, store::StoreRegistry& stores, shell::TaskRunner& runner,
             shell::KeptViewState& kept, Options options);
  QuotaWatch(const QuotaWatch&) = delete;
  QuotaWatch& operator=(const QuotaWatch&) = delete;

 private:
  using Usage = std::expected<nlohmann::ordered_json, account_usage::Error>;

  void schedule(std::chrono::milliseconds delay);
  void check();
  // Shows the notice the fetched usage calls for.
  void warn(const std::string& key, const Usage& usage);
  void shown(const std::expected<void, shell::Error>& outcome,
             const account_usage::ShownRecord& after);

  shell::Platform& platform_;
  store::StoreRegistry& stores_;
  shell::TaskRunner& runner_;
  shell::KeptViewState& kept_;
  Options options_;
  // A check still waiting for the service or the notification's answer: the next one
  // skips, so a slow answer never shows a notice twice.
  bool busy_ = false;
  // Scheduled tasks and answers hold a weak share: they do nothing once the watch is gone.
  std::shared_ptr<QuotaWatch*> self_ = std::make_shared<QuotaWatch*>(this);
};

// This build's service and timing: the first check a few seconds after start, then every
// kQuotaCheckInterval; a dev build takes the interval in milliseconds from
// OSTREL_DEV_QUOTA_CHECK_MS.
[[nodiscard]] QuotaWatch::Options quota_watch_options();

}  // namespace ostrel::app
