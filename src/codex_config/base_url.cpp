/*
 * Adds only the missing part of the suffix, so a second pass changes nothing: "h/api/codex/"
 * becomes "h/api/codex/v1", which then stays.
 */
#include "codex_config/base_url.h"

#include "text/unicode.h"

namespace ostrel::codex_config {

std::string normalize_base_url(std::string_view base) {
  std::string text(text::trim_white_space(base));
  while (!text.empty() && text.back() == '/')
    text.pop_back();
  if (text.ends_with("/api/codex/v1"))
    return text;
  if (text.ends_with("/api/codex"))
    return text + "/v1";
  return text + "/api/codex/v1";
}

}  // namespace ostrel::codex_config
