// The injected bridge script for one window.
#pragma once

#include <string>
#include <string_view>

namespace ostrel::shell {

// bridge.js with this window's settings ({label, apiBase, version}) filled in.
[[nodiscard]] std::string bridge_script_for(std::string_view label);

}  // namespace ostrel::shell
