// The configuration commands of the dispatcher: `apply_codex_config`,
// `install_codex_config`, `clear_codex_config` and `codex_config_status`. Each
// answers with the status object, or is rejected with the operation's message.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "codex_config/model_input.h"
#include "shell/dispatcher/dispatcher.h"

namespace ostrel {

void register_config_commands(Dispatcher& dispatcher);

// The `models` argument of apply: absent or null is the empty list.
[[nodiscard]] std::expected<std::vector<codex_config::CodexCatalogModelInput>, std::string>
models_argument(const nlohmann::json& args, std::string_view command);

}  // namespace ostrel
