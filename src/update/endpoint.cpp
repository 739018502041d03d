/*
 * Builds the feed's address and decides which addresses may be contacted. feed_endpoint joins the
 * base URL and the template but leaves the placeholders in, and fill_placeholders puts the values
 * in later. check_transport is separate from both: feed_endpoint only tests that the address
 * parses, so a plain http base passes there and is judged by check_transport.
 */
#include "update/endpoint.h"

#include "http/url_parts.h"
#include "text/unicode.h"

namespace ostrel::update {

namespace {

std::string lower(std::string s) {
  // Only ASCII letters change, so the result does not depend on the locale.
  for (auto& c : s) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool is_loopback_host(const std::string& host) {
  if (host == "localhost" || host == "[::1]")
    return true;
  // 127.0.0.0/8 in dotted form, as the URL parser normalises it.
  if (!host.starts_with("127."))
    return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dots == 3;
}

}  // namespace

std::expected<std::string, Error> feed_endpoint(std::string_view api_base) {
  std::string_view base = text::trim_white_space(api_base);
  // A base made of nothing but slashes ends up empty here and is reported as api_base_empty.
  while (base.ends_with('/'))
    base.remove_suffix(1);
  if (base.empty())
    return std::unexpected(Error{Errc::api_base_empty, {}, {}});

  std::string endpoint = std::string(base) + std::string(kEndpointTemplate);
  if (auto parts = http::url_parts(endpoint); !parts)
    return std::unexpected(Error{Errc::endpoint_invalid, endpoint, parts.error().detail});
  return endpoint;
}

std::expected<void, Error> check_transport(std::string_view url_text, Address address) {
  const bool endpoint = address == Address::endpoint;
  std::string text(url_text);
  auto parts = http::url_parts(text);
  if (!parts) {
    return std::unexpected(
        Error{endpoint ? Errc::endpoint_invalid : Errc::download_url_invalid, text, {}});
  }
  // Scheme and host are compared in lower case, so "HTTPS" is accepted like "https".
  auto scheme = lower(parts->scheme);
  if (scheme == "https")
    return {};
  if (scheme == "http" && is_loopback_host(lower(parts->host)))
    return {};
  return std::unexpected(
      Error{endpoint ? Errc::endpoint_insecure : Errc::download_url_insecure, text, {}});
}

std::string fill_placeholders(std::string url, std::string_view target, std::string_view arch,
                              std::string_view version) {
  const std::pair<std::string_view, std::string_view> fills[] = {
      {"{{target}}", target}, {"{{arch}}", arch}, {"{{current_version}}", version}};
  for (const auto& [name, value] : fills) {
    // The search resumes behind the inserted value. If it resumed at `pos`, a value containing its
    // own placeholder would be replaced over and over without end.
    for (auto pos = url.find(name); pos != std::string::npos;
         pos = url.find(name, pos + value.size())) {
      url.replace(pos, name.size(), value);
    }
  }
  return url;
}

}  // namespace ostrel::update
