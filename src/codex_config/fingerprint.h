// Recognising a file we wrote ourselves without keeping a copy of it.
#pragma once

#include <string>
#include <string_view>

namespace ostrel::codex_config {

// SHA-256 of the bytes, as 64 lower-case hex digits.
[[nodiscard]] std::string sha256_hex(std::string_view bytes);

}  // namespace ostrel::codex_config
