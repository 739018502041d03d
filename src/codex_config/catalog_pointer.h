// Whether a `model_catalog_json` value in config.toml names one of our catalog files.
#pragma once

#include <string_view>

namespace ostrel::codex_config {

// Only the file name counts (ASCII letter case ignored), after surrounding white
// space and quotes are stripped and backslashes read as slashes.
[[nodiscard]] bool is_our_catalog_path(std::string_view text);

}  // namespace ostrel::codex_config
