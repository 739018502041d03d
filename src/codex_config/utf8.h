// UTF-8 checks for texts read from disk and for paths shown to people.
#pragma once

#include <string>
#include <string_view>

namespace ostrel::codex_config {

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// The bytes as text, each invalid sequence replaced by U+FFFD.
[[nodiscard]] std::string to_utf8_lossy(std::string_view bytes);

}  // namespace ostrel::codex_config
