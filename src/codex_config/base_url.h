// The provider address written for Codex: the service base with "/api/codex/v1".
#pragma once

#include <string>
#include <string_view>

namespace ostrel::codex_config {

// Trims, drops trailing "/", then completes the "/api/codex/v1" suffix (letter case
// matters). An empty address gives "/api/codex/v1".
[[nodiscard]] std::string normalize_base_url(std::string_view base);

}  // namespace ostrel::codex_config
