// What the watch on the Codex home does after a change it did not write. The Codex
// desktop app has been seen rewriting config.toml at start-up and dropping every key it
// does not manage, our provider and its selection included; our key then stays in
// auth.json, and Codex sends it to its default provider.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "codex_config/our_part.h"

namespace ostrel::app {

enum class WatchAction {
  nothing,
  repair,                // write our part back from the saved state, as an install does
  other_provider,        // the user chose another provider: the badge changes, nothing is written
  warn_key_left,         // our part is gone, our key is still in auth.json, no repair is allowed
  warn_rewritten_again,  // the same, right after a repair: Codex keeps rewriting, we stop
};

struct WatchFacts {
  codex_config::OurPart home;
  bool signed_in = false;   // the app's store holds the key the state was written with
  bool subscribed = false;  // the account has a plan, as far as the app knows
  bool repair_on = true;    // the tray's "自动恢复 Codex 接入"
  // We repaired moments ago, or Codex undid our last repair at once and our part has not
  // been seen since.
  bool repair_held = false;
};

[[nodiscard]] WatchAction watch_action(const WatchFacts& facts);

[[nodiscard]] constexpr bool is_warning(WatchAction action) {
  return action == WatchAction::warn_key_left || action == WatchAction::warn_rewritten_again;
}

struct WatchNotice {
  std::string title;
  std::string body;
  bool operator==(const WatchNotice&) const = default;
};

// The notification an action calls for (a repair's once it is made); none for the others.
[[nodiscard]] std::optional<WatchNotice> watch_notice(WatchAction action);

// What the watch keeps between its looks, so that it writes at most once per rewrite and
// warns once per loss of our part: a repair holds further repairs for kRepairHold; our
// part lost again within it holds them until our part is seen again (an install, a new
// sign-in) or the state is cleared.
class WatchMemory {
 public:
  static constexpr std::chrono::seconds kRepairHold{60};

  // The action for a look at `facts` (their `repair_held` is the memory's), remembered.
  [[nodiscard]] WatchAction next(WatchFacts facts, std::chrono::steady_clock::time_point now);

 private:
  std::optional<std::chrono::steady_clock::time_point> last_repair_;
  bool held_ = false;
  bool warned_ = false;
};

}  // namespace ostrel::app
