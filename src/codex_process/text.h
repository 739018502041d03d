// Text helpers for reading what outside programs and the environment hand us:
// bytes that should be UTF-8 but need not be.
#pragma once

#include <string>
#include <string_view>

namespace ostrel::codex_process {

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// Decodes UTF-8, replacing each maximal invalid subsequence with U+FFFD.
[[nodiscard]] std::string decode_utf8_lossy(std::string_view bytes);

// Strips Unicode white space from both ends of valid UTF-8 text.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

// Turns ASCII capitals into small letters and leaves every other byte alone.
[[nodiscard]] std::string ascii_lower(std::string_view text);

// Joins a path and a relative path with exactly one "/" between them.
[[nodiscard]] std::string join_path(std::string_view base, std::string_view relative);

}  // namespace ostrel::codex_process
