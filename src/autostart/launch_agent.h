// Start at login on macOS before 13, which has no login item an app can add for itself
// without a helper bundle: a launch agent in ~/Library/LaunchAgents, which launchd runs at
// each login. It asks Launch Services to open the app by its identifier, so it still finds
// the app after it was moved or replaced by an update.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace ostrel::autostart {

// ~/Library/LaunchAgents/com.ostrel.desktop.plist
[[nodiscard]] std::expected<std::filesystem::path, std::string> launch_agent_path();

// The agent's property list.
[[nodiscard]] std::string launch_agent_text();

// Whether the agent is in place.
[[nodiscard]] std::expected<bool, std::string> launch_agent_enabled(
    const std::filesystem::path& agent);

// Writes the agent, replacing any earlier one.
[[nodiscard]] std::expected<void, std::string> enable_launch_agent(
    const std::filesystem::path& agent);

// Removes the agent; one that is not there is already off.
[[nodiscard]] std::expected<void, std::string> disable_launch_agent(
    const std::filesystem::path& agent);

}  // namespace ostrel::autostart
