// `ostrel doctor`: checks each link of the chain that makes Codex use the account,
// from the Codex home's files through the service to the programs, and says for
// each what holds, what does not, and the one step that mends it.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "codex_process/world.h"

namespace ostrel::diagnosis {

// `skipped`: a link that could not be checked because what it asks (Codex) is missing.
enum class Level : std::uint8_t { ok, warn, fail, skipped };

struct Finding {
  std::string check;  // a stable name: "codexHome", "config", "service", …
  std::string title;  // what people read: "Codex 目录", "config.toml", …
  Level level = Level::ok;
  std::string detail;
  std::string fix;  // empty when nothing is to be done
};

// How long the service may take to answer the model query, connection included.
inline constexpr std::chrono::seconds kServiceLimit{5};

// Runs every check, in the order of the chain. Programs (the Codex CLI, Node.js) are
// found and run through `world`; the Codex home is the one the operations use.
[[nodiscard]] std::vector<Finding> run_doctor(codex_process::World& world);

// True when no finding failed (warnings pass).
[[nodiscard]] bool all_hold(const std::vector<Finding>& findings);

// [{check, ok, level, detail, fix}], level being "ok", "warn", "fail" or "skipped".
[[nodiscard]] nlohmann::ordered_json to_json(const std::vector<Finding>& findings);

}  // namespace ostrel::diagnosis
