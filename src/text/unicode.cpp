/*
 * Checks, decodes, encodes and trims UTF-8 held in plain byte strings. Two decoders apply the same
 * byte ranges: decode_one yields a code point and a length for lossy decoding and trimming, while
 * first_invalid_utf8 only looks for the first bad offset and is built for speed. A change to the
 * accepted ranges has to be made in both. Nothing is shared between calls, so the functions can be
 * used in any order.
 */
#include "text/unicode.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace ostrel::text {

namespace {

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// Decodes one code point at `at`. On an invalid sequence, `length` is the size of
// its maximal subpart (at least 1) and `code_point` is U+FFFD.
Decoded decode_one(std::string_view bytes, std::size_t at) {
  constexpr Decoded invalid_one{U'\uFFFD', 1};
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80)
    return {lead, 1};
  std::size_t need = 0;
  char32_t cp = 0;
  std::uint8_t lo = 0x80;
  std::uint8_t hi = 0xBF;
  // The leads 0xC0 and 0xC1 are left out because they could only encode values below 0x80, which
  // already have a one-byte form.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    // The second byte starts higher here so that a value below 0x800 cannot be spelled in three
    // bytes; the 0xF0 case below does the same for values below 0x10000 in four.
    if (lead == 0xE0)
      lo = 0xA0;
    if (lead == 0xED)
      hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0)
      lo = 0x90;
    if (lead == 0xF4)
      hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return invalid_one;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (at + i >= bytes.size())
      return {U'\uFFFD', i};
    const std::uint8_t b = byte(at + i);
    const std::uint8_t min = i == 1 ? lo : 0x80;
    const std::uint8_t max = i == 1 ? hi : 0xBF;
    // The offending byte is not counted, so the caller decodes it afresh. In E2 82 41 the failure
    // comes at i = 2: the length is 2 and the 0x41 survives as "A".
    if (b < min || b > max)
      return {U'\uFFFD', i};
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, need + 1};
}

// A decoded U+FFFD is ambiguous: it marks a failure, but may also be written in the text.
// Comparing the three bytes tells the two apart.
bool is_valid_at(std::string_view bytes, std::size_t at, const Decoded& d) {
  return d.code_point != U'\uFFFD' || bytes.substr(at, 3) == "\xEF\xBF\xBD";
}

}  // namespace

// The lead byte takes the bits above the six-bit groups: U+20AC splits into 0x2, 0x02 and 0x2C and
// is written as E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// The White_Space property of Unicode.
bool is_white_space(char32_t cp) {
  constexpr std::array<char32_t, 25> spaces{U'\t',     U'\n',     U'\v',     U'\f',     U'\r',
                                            U' ',      U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
                                            U'\u2001', U'\u2002', U'\u2003', U'\u2004', U'\u2005',
                                            U'\u2006', U'\u2007', U'\u2008', U'\u2009', U'\u200A',
                                            U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'};
  for (char32_t s : spaces) {
    if (s == cp)
      return true;
  }
  return false;
}

}  // namespace

// Checked a word at a time where the text is ASCII: the TOML reader validates every
// document with it.
std::size_t first_invalid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // Skip ASCII eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      // The mask picks the top bit of each of the eight bytes, so one test finds a non-ASCII byte
      // whatever the machine's byte order. The loops below then find its exact place.
      if (word & 0x8080808080808080ull) {
        break;
      }
      i += 8;
    }
    if (i >= n) {
      break;
    }
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) {
      len = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
      len = 3;
      if (c == 0xe0) {
        lo = 0xa0;
      } else if (c == 0xed) {
        hi = 0x9f;
      }
    } else if (c >= 0xf0 && c <= 0xf4) {
      len = 4;
      if (c == 0xf0) {
        lo = 0x90;
      } else if (c == 0xf4) {
        hi = 0x8f;
      }
    } else {
      return i;
    }
    // The length is compared first, so a sequence cut off by the end of the text is reported at
    // its lead byte without reading past the end.
    if (n - i < len || s[i + 1] < lo || s[i + 1] > hi) {
      return i;
    }
    for (std::size_t k = 2; k < len; ++k) {
      if ((s[i + k] & 0xc0) != 0x80) {
        return i;
      }
    }
    i += len;
  }
  return std::string_view::npos;
}

bool is_valid_utf8(std::string_view bytes) {
  return first_invalid_utf8(bytes) == std::string_view::npos;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  // Only a first guess: a single invalid byte grows to the three bytes of U+FFFD.
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Decoded d = decode_one(bytes, at);
    if (d.code_point < 0x80) {
      out += bytes[at];
    } else if (is_valid_at(bytes, at, d)) {
      out.append(bytes.substr(at, d.length));
    } else {
      append_utf8(out, U'\uFFFD');
    }
    at += d.length;
  }
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Decoded d = decode_one(text, begin);
    if (!is_white_space(d.code_point))
      break;
    begin += d.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    // Steps back over continuation bytes to the byte that may lead the last character.
    while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
      --start;
    const Decoded d = decode_one(text, start);
    // The decoded character must end exactly at `end`. With a space followed by a stray 0x80, the
    // step back lands on the space, whose length of 1 falls short of `end`, so both bytes stay.
    if (start + d.length != end || !is_white_space(d.code_point))
      break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

// Working byte by byte cannot damage other characters, since every byte of a multi-byte UTF-8
// sequence is 0x80 or above.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_blank(std::string_view text) {
  return trim_white_space(text).empty();
}

}  // namespace ostrel::text
