// The injected bridge script for one window.
#pragma once

#include <string>
#include <string_view>

namespace ostrel::shell {

// bridge.js with this window's settings ({label, apiBase, version}) filled in.
[[nodiscard]] std::string bridge_script_for(std::string_view label);

// bridge_channel.js with our pages' origin filled in: the script of the bridge's
// own world, the only one that may post to the native message handler.
[[nodiscard]] std::string bridge_channel_script();

// The name of that world.
inline constexpr std::string_view kBridgeWorld = "ostrel-bridge";

}  // namespace ostrel::shell
