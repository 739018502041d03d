/*
 * Takes an address apart with curl's URL API, with small owning types that free the handle and the
 * strings on every return path.
 */
#include <curl/curl.h>

#include <memory>

#include "http/url_parts.h"

namespace ostrel::http {

namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

struct CurlString {
  char* text = nullptr;
  ~CurlString() { curl_free(text); }
};

std::string part(CURLU* url, CURLUPart which) {
  CurlString s;
  // The text is curl's allocation and is copied into the result before s frees it. A part curl
  // cannot give becomes an empty string.
  if (curl_url_get(url, which, &s.text, 0) != CURLUE_OK || s.text == nullptr)
    return {};
  return s.text;
}

}  // namespace

std::expected<UrlParts, Error> url_parts(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed)
    return std::unexpected(Error{Code::bad_address, url, curl_url_strerror(CURLUE_OUT_OF_MEMORY)});
  // The flag admits schemes curl itself cannot fetch, which leaves judging the scheme to the
  // caller.
  if (auto rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
      rc != CURLUE_OK) {
    return std::unexpected(Error{Code::bad_address, url, curl_url_strerror(rc)});
  }
  return UrlParts{part(parsed.get(), CURLUPART_SCHEME), part(parsed.get(), CURLUPART_HOST)};
}

}  // namespace ostrel::http
