#include "codex_config/base_url.h"

namespace ostrel::codex_config {

std::string normalize_base_url(std::string_view base) {
  constexpr std::string_view space = " \t\n\r\v\f";
  auto first = base.find_first_not_of(space);
  std::string text;
  if (first != std::string_view::npos) {
    text = base.substr(first, base.find_last_not_of(space) - first + 1);
  }
  while (!text.empty() && text.back() == '/')
    text.pop_back();
  if (text.ends_with("/api/codex/v1"))
    return text;
  if (text.ends_with("/api/codex"))
    return text + "/v1";
  return text + "/api/codex/v1";
}

}  // namespace ostrel::codex_config
