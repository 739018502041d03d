// The injected bridge script for one window.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace ostrel::shell {

// How a window's document comes to be loaded: at the start of the app, or again after
// its web content process died. A reloaded document is no start of the app: it must
// not configure and restart Codex again.
enum class PageLoad { start, reload };

// bridge.js with this window's settings ({label, apiBase, version, reloaded, viewState})
// filled in; `view_state` is what the shell kept of the window's last view (view_state.h).
[[nodiscard]] std::string bridge_script_for(std::string_view label, PageLoad load,
                                            const nlohmann::ordered_json& view_state = nullptr);

// How an event reaches a document: live, heard by whoever listens now, or kept, handed
// over from while the window had no document; the bridge holds a kept event until the
// page's first listener for it is registered.
enum class EmitKind { live, kept };

// The script that delivers a native event to a window's bridge (window.__OSTREL_EMIT__).
[[nodiscard]] std::string emit_script(std::string_view event, const nlohmann::json& payload,
                                      EmitKind kind = EmitKind::live);

// bridge_channel.js with our pages' origin filled in: the script of the bridge's
// own world, the only one that may post to the native message handler.
[[nodiscard]] std::string bridge_channel_script();

// The name of that world.
inline constexpr std::string_view kBridgeWorld = "ostrel-bridge";

}  // namespace ostrel::shell
