/*
 * Lowers ASCII letters and joins paths by plain byte work, whatever the locale.
 */
#include "codex_process/text.h"

namespace ostrel::codex_process {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string join_path(std::string_view base, std::string_view relative) {
  std::string out(base);
  // An empty base adds no slash, so a relative path stays relative.
  if (!out.empty() && out.back() != '/')
    out += '/';
  out += relative;
  return out;
}

}  // namespace ostrel::codex_process
