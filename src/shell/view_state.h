// What the windows last showed, kept in memory while the app runs, so that a document loaded
// again (into a view rebuilt after its release, or after its web process died) draws it before
// its first paint instead of placeholders. A page reports {usage?, view?} with
// `app|keep_view_state`:
//   usage: {record: object|null, syncedAt: ms|null, checkedAt: ms,
//           failure: {reason, keyRefused}|null}, the last usage sync, shared by every window
//           and by the shell's own syncs (the quota watch); the latest `checkedAt` wins;
//   view:  the window's own (the main window's status line, sign-in and Codex state), kept as
//          sent for that window.
// Nothing of it goes to disk, and the key is no part of it.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "commands/command_set.h"
#include "shell/error.h"

namespace ostrel::shell {

class KeptViewState {
 public:
  // Called after every change, on the main loop.
  void on_change(std::function<void(const KeptViewState&)> listener) {
    listener_ = std::move(listener);
  }

  // A window's report; fails, keeping nothing, on one that is not of the shape above.
  [[nodiscard]] std::expected<void, Error> keep(std::string_view label,
                                                const nlohmann::ordered_json& report);

  // The shell's own sync ended at `at_ms`, with a record (null when the service sent none) or
  // with a failure. A failure keeps the record it could not renew, and whether the key was
  // refused as the last failure said (the shell's query does not tell).
  void synced(const nlohmann::ordered_json& record, std::int64_t at_ms);
  void failed(const std::string& reason, std::int64_t at_ms);

  // What a document of `label` is handed: {usage?, view?}, or null when nothing is kept.
  [[nodiscard]] nlohmann::ordered_json for_page(std::string_view label) const;

  // The last usage sync (null before any) and the view `label` reported (null before any).
  [[nodiscard]] const nlohmann::ordered_json& usage() const { return usage_; }
  [[nodiscard]] const nlohmann::ordered_json& view(std::string_view label) const;

 private:
  void changed();

  nlohmann::ordered_json usage_;
  std::map<std::string, nlohmann::ordered_json, std::less<>> views_;
  std::function<void(const KeptViewState&)> listener_;
};

// `app|keep_view_state` {usage?, view?}: a page reports what its window shows.
void add_view_state_commands(commands::CommandSet& set, KeptViewState& kept);

}  // namespace ostrel::shell
