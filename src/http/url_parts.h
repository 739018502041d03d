// An absolute address taken apart by the platform's URL parser (libcurl's on Linux,
// Foundation's on macOS): its scheme and host as the parser normalises them.
#pragma once

#include <expected>
#include <string>

#include "http/error.h"

namespace ostrel::http {

struct UrlParts {
  std::string scheme;
  std::string host;  // an IPv6 address in brackets, "[::1]"
};

// Fails as `bad_address`, with the parser's reason as the detail, when the text is no absolute
// URL with a host.
[[nodiscard]] std::expected<UrlParts, Error> url_parts(const std::string& url);

}  // namespace ostrel::http
