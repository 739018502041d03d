/*
 * Tests addresses by their text alone, each function on its own, without resolving or normalising
 * them.
 */
#include "shell/url_rule.h"

#include <regex>
#include <string>

#include "shell/app_config.h"

namespace ostrel::shell {

bool opens_externally(std::string_view url) {
  static const std::regex rule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  return std::regex_search(url.begin(), url.end(), rule);
}

bool is_web_url(std::string_view url) {
  static const std::regex rule(R"(^https?://[^/?#\s]+([/?#]\S*)?$)", std::regex::icase);
  return std::regex_match(url.begin(), url.end(), rule);
}

bool is_own_page(std::string_view url) {
  // The slash closes the origin, so an address that merely begins with the same text does not
  // pass.
  const std::string prefix = std::string(kPageOrigin) + "/";
  return url.starts_with(prefix);
}

}  // namespace ostrel::shell
