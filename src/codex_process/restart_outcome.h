// What `restart_codex` answers: whether old Codex processes were ended, whether
// Codex was started again, and the text shown to the user.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace ostrel::codex_process {

struct RestartOutcome {
  bool killed = false;
  bool started = false;
  std::string message;

  bool operator==(const RestartOutcome&) const = default;
};

// The user-facing text for each combination of `killed` and `started`.
[[nodiscard]] std::string_view restart_message(bool killed, bool started);

// {"killed":..,"started":..,"message":..}, keys in that order.
[[nodiscard]] nlohmann::ordered_json to_json(const RestartOutcome& outcome);

}  // namespace ostrel::codex_process
