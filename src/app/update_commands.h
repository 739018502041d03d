// The update commands, adapted from the updater library:
// - check_desktop_update {apiBase}: null, or the record
//   {rid, currentVersion, version, date, body, rawJson} with its members in that order;
// - updater|download_and_install {rid}: null once installed, with "updater://progress"
//   events {"downloaded": n, "total": n|null} to the caller's window on the way.
// Both are plain functions of their arguments and the caller's context; the host
// runs them on a thread of its choosing.
#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "commands/command_set.h"
#include "update/resource_table.h"
#include "update/updater_config.h"

namespace ostrel::app {

class UpdateCommands {
 public:
  // `executable` is what an update replaces (see update::running_program).
  UpdateCommands(update::UpdaterConfig config, std::filesystem::path executable);

  // Adds both commands; this object must outlive every call of `set`.
  void add_to(commands::CommandSet& set);

  [[nodiscard]] commands::CommandResult check(const commands::Arguments& args,
                                              const commands::CallContext& ctx);
  [[nodiscard]] commands::CommandResult download_and_install(const commands::Arguments& args,
                                                             const commands::CallContext& ctx);

 private:
  update::UpdaterConfig config_;
  std::filesystem::path executable_;
  update::ResourceTable resources_;
  std::mutex mutex_;  // guards installing_
  std::set<std::pair<std::string, std::uint32_t>> installing_;
};

}  // namespace ostrel::app
