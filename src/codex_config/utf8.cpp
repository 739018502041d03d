/*
 * Walks the bytes from the front, one UTF-8 sequence at a time. A single helper judges the
 * sequence at each position for both the strict check and the lossy conversion, so the two agree
 * on what is valid. Empty input is valid and converts to empty text.
 */
#include "codex_config/utf8.h"

namespace ostrel::codex_config {
namespace {

// Length of the valid sequence starting at `i`, or 0 when it is not valid (overlong
// forms, surrogates and code points above U+10FFFF included).
std::size_t valid_sequence_at(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80)
    return 1;
  std::size_t length = 0;
  // These bounds apply to the second byte alone; some lead bytes narrow them. ED A0 80 would be
  // the surrogate U+D800, but lead ED lowers `high` to 0x9F, so A0 is refused.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c == 0xE0) {
    length = 3;
    low = 0xA0;
  } else if (c >= 0xE1 && c <= 0xEC) {
    length = 3;
  } else if (c == 0xED) {
    length = 3;
    high = 0x9F;
  } else if (c >= 0xEE && c <= 0xEF) {
    length = 3;
  } else if (c == 0xF0) {
    length = 4;
    low = 0x90;
  } else if (c >= 0xF1 && c <= 0xF3) {
    length = 4;
  } else if (c == 0xF4) {
    length = 4;
    high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads below: a sequence cut off by the end of the text would otherwise be
  // read past its end.
  if (i + length > s.size())
    return 0;
  if (byte(i + 1) < low || byte(i + 1) > high)
    return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
      return 0;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = valid_sequence_at(bytes, i);
    if (length == 0)
      return false;
    i += length;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = valid_sequence_at(bytes, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // Skips one byte only, so a valid character after a broken sequence survives: E2 82 41
      // becomes two U+FFFD and then "A".
      ++i;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace ostrel::codex_config
