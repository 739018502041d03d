#include "update/endpoint.h"

#include <curl/curl.h>

#include <memory>

#include "text/unicode.h"

namespace ostrel::update {

namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlString {
  char* text = nullptr;
  ~CurlString() { curl_free(text); }
};

std::string url_part(CURLU* url, CURLUPart part) {
  CurlString s;
  if (curl_url_get(url, part, &s.text, 0) != CURLUE_OK || s.text == nullptr)
    return {};
  return s.text;
}

std::string lower(std::string s) {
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

std::expected<std::string, std::string> feed_endpoint(std::string_view api_base) {
  std::string_view base = text::trim_white_space(api_base);
  while (base.ends_with('/'))
    base.remove_suffix(1);
  if (base.empty())
    return std::unexpected("api_base 为空");

  std::string endpoint = std::string(base) + std::string(kEndpointTemplate);
  Url url(curl_url());
  if (!url)
    return std::unexpected("更新端点无效: " + std::string(curl_url_strerror(CURLUE_OUT_OF_MEMORY)));
  if (auto rc = curl_url_set(url.get(), CURLUPART_URL, endpoint.c_str(), CURLU_NON_SUPPORT_SCHEME);
      rc != CURLUE_OK) {
    return std::unexpected("更新端点无效: " + std::string(curl_url_strerror(rc)));
  }
  return endpoint;
}

std::expected<void, std::string> check_transport(std::string_view url_text, std::string_view what) {
  Url url(curl_url());
  std::string text(url_text);
  if (!url ||
      curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::unexpected(std::string(what) + "无效: " + text);
  }
  auto scheme = lower(url_part(url.get(), CURLUPART_SCHEME));
  if (scheme == "https")
    return {};
  if (scheme == "http" && is_loopback_host(lower(url_part(url.get(), CURLUPART_HOST))))
    return {};
  return std::unexpected(std::string(what) + "必须使用 https: " + text);
}

std::string fill_placeholders(std::string url, std::string_view target, std::string_view arch,
                              std::string_view version) {
  const std::pair<std::string_view, std::string_view> fills[] = {
      {"{{target}}", target}, {"{{arch}}", arch}, {"{{current_version}}", version}};
  for (const auto& [name, value] : fills) {
    for (auto pos = url.find(name); pos != std::string::npos;
         pos = url.find(name, pos + value.size())) {
      url.replace(pos, name.size(), value);
    }
  }
  return url;
}

}  // namespace ostrel::update
