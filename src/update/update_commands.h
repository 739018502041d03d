// The update commands of the dispatcher, each on a worker thread of its own that
// answers through the reply:
// - check_desktop_update {apiBase}: null, or the record
//   {rid, currentVersion, version, date, body, rawJson} with its members in that order;
// - updater|download_and_install {rid}: null once installed, with "updater://progress"
//   events {"downloaded": n, "total": n|null} to the caller's window on the way.
#pragma once

#include <atomic>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "shell/dispatcher/dispatcher.h"
#include "update/resource_table.h"
#include "update/updater_config.h"

namespace ostrel::update {

// What the desktop shell provides to the update commands. Both are called from
// worker threads: the host carries events over to the window's own loop.
class UpdateHost {
 public:
  virtual ~UpdateHost() = default;
  // Emits `event` with `payload` to the window labelled `window` only.
  virtual void emit_to_window(const std::string& window, const std::string& event,
                              const nlohmann::json& payload) = 0;
  // The running program's executable: what an update replaces (see install_location).
  [[nodiscard]] virtual std::filesystem::path executable_path() const = 0;
};

class UpdateCommands {
 public:
  UpdateCommands(UpdateHost& host, UpdaterConfig config);
  // Abandons running transfers and waits for the workers; each unanswered call is
  // rejected first. Destroy this before the host and before whatever the replies use.
  ~UpdateCommands();
  UpdateCommands(const UpdateCommands&) = delete;
  UpdateCommands& operator=(const UpdateCommands&) = delete;

  void add_to(Dispatcher& dispatcher);

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void start(Reply reply, std::function<CommandResult()> work);
  CommandResult check(const nlohmann::json& args, const std::string& window);
  CommandResult download_and_install(const nlohmann::json& args, const std::string& window);

  UpdateHost& host_;
  UpdaterConfig config_;
  ResourceTable resources_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;  // guards workers_ and installing_
  std::list<Worker> workers_;
  std::set<std::pair<std::string, std::uint32_t>> installing_;
};

// Adds the update commands with the compiled-in updater configuration (or `config`).
// The returned object serves them and must outlive every call of the dispatcher.
[[nodiscard]] std::unique_ptr<UpdateCommands> register_update_commands(
    Dispatcher& dispatcher, UpdateHost& host, UpdaterConfig config = compiled_updater_config());

}  // namespace ostrel::update
