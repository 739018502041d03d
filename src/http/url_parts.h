// An absolute address taken apart by the platform's URL parser (libcurl's on Linux,
// Foundation's on macOS): its scheme and host as the parser normalises them.
#pragma once

#include <expected>
#include <string>

namespace ostrel::http {

struct UrlParts {
  std::string scheme;
  std::string host;  // an IPv6 address in brackets, "[::1]"
};

// Fails with the parser's reason when the text is no absolute URL with a host.
[[nodiscard]] std::expected<UrlParts, std::string> url_parts(const std::string& url);

}  // namespace ostrel::http
