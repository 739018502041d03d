// Restarting Codex so that it reads its new configuration: end what runs, pause
// briefly, start it again.
#pragma once

#include <chrono>
#include <expected>
#include <string>

#include "codex_process/error.h"
#include "codex_process/restart_outcome.h"
#include "codex_process/world.h"

namespace ostrel::codex_process {

// Which restart recipe to follow (macOS's also asks the desktop app to quit). Both
// are built everywhere; `this_machine_recipe` picks the one for the machine we were
// built for.
enum class RestartRecipe { macos, linux };

#ifdef __APPLE__
inline constexpr RestartRecipe this_machine_recipe = RestartRecipe::macos;
#else
inline constexpr RestartRecipe this_machine_recipe = RestartRecipe::linux;
#endif

// Time given to ended processes before Codex is started again.
inline constexpr std::chrono::milliseconds restart_pause{400};

// Asks the desktop app to quit (macOS), ends every CLI process, and starts Codex.
[[nodiscard]] std::expected<RestartOutcome, Error> restart_codex(World& world,
                                                                 RestartRecipe recipe);

// The restart on this machine: the real world, the recipe of the platform we were
// built for.
[[nodiscard]] std::expected<RestartOutcome, Error> restart_on_this_machine();

}  // namespace ostrel::codex_process
