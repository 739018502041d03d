// Which addresses the shell hands to the system's default handler.
#pragma once

#include <string_view>

namespace ostrel::shell {

// A link with target "_blank" opens outside only when its address matches
// ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ ; anything else is dropped.
[[nodiscard]] bool opens_externally(std::string_view url);

// `opener|open_url` takes web addresses only: http or https with a host.
[[nodiscard]] bool is_web_url(std::string_view url);

// True for documents of our own scheme; every other navigation is refused.
[[nodiscard]] bool is_own_page(std::string_view url);

}  // namespace ostrel::shell
