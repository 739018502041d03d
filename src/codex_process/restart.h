// Restarting Codex so that it reads its new configuration: end what runs, pause
// briefly, start it again.
#pragma once

#include <chrono>
#include <expected>
#include <string>

#include "codex_process/restart_outcome.h"
#include "codex_process/world.h"

namespace ostrel::codex_process {

// Which recipe to follow. Both are built everywhere; `this_platform` picks the
// one for the machine we were built for.
enum class Platform { macos, linux };

#ifdef __APPLE__
inline constexpr Platform this_platform = Platform::macos;
#else
inline constexpr Platform this_platform = Platform::linux;
#endif

// Time given to ended processes before Codex is started again.
inline constexpr std::chrono::milliseconds restart_pause{400};

// Asks the desktop app to quit (macOS), ends every CLI process, and starts Codex.
[[nodiscard]] std::expected<RestartOutcome, std::string> restart_codex(World& world,
                                                                       Platform platform);

// The restart on this machine: the real world, the recipe of the platform we were
// built for.
[[nodiscard]] std::expected<RestartOutcome, std::string> restart_on_this_machine();

}  // namespace ostrel::codex_process
