// Start at login on macOS before 13, which has no login item an app can add for itself
// without a helper bundle: a launch agent in ~/Library/LaunchAgents, which launchd runs at
// each login. It asks Launch Services to open the app by its identifier, so it still finds
// the app after it was moved or replaced by an update.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "autostart/error.h"

namespace ostrel::autostart {

// ~/Library/LaunchAgents/com.ostrel.desktop.plist
[[nodiscard]] std::expected<std::filesystem::path, Error> launch_agent_path();

// The agent's property list.
[[nodiscard]] std::string launch_agent_text();

// Whether the agent is in place.
[[nodiscard]] std::expected<bool, Error> launch_agent_enabled(const std::filesystem::path& agent);

// Writes the agent, replacing any earlier one.
[[nodiscard]] std::expected<void, Error> enable_launch_agent(const std::filesystem::path& agent);

// Removes the agent; one that is not there is already off.
[[nodiscard]] std::expected<void, Error> disable_launch_agent(const std::filesystem::path& agent);

}  // namespace ostrel::autostart
