// UTF-8 and white space, one definition for the whole program: every text that comes
// from outside (the environment, files, command arguments, other programs' output) is
// checked and trimmed here, so "blank" means the same everywhere.
#pragma once

#include <string>
#include <string_view>

namespace ostrel::text {

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// The offset of the first byte that does not start a valid UTF-8 sequence, or npos.
[[nodiscard]] std::size_t first_invalid_utf8(std::string_view bytes);

// Appends the UTF-8 form of the code point `cp` (at most U+10FFFF).
void append_utf8(std::string& out, char32_t cp);

// Decodes UTF-8, replacing each maximal invalid subsequence with U+FFFD.
[[nodiscard]] std::string decode_utf8_lossy(std::string_view bytes);

// Strips Unicode white space (the White_Space property) from both ends of valid UTF-8
// text; invalid bytes are never stripped.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

// Turns ASCII capitals into small letters and leaves every other byte alone.
[[nodiscard]] std::string ascii_lower(std::string_view text);

// Whether the text is empty or Unicode white space only.
[[nodiscard]] bool is_blank(std::string_view text);

}  // namespace ostrel::text
