/*
 * Collects a fetched body in memory through a sink that accepts each piece; when the fetch fails,
 * what had arrived is dropped.
 */
#include "http/http_fetch.h"

namespace ostrel::http {

std::expected<HttpResponse, Error> http_get(const std::string& url, const FetchOptions& options) {
  HttpResponse response;
  auto status = http_fetch(url, options, [&response](std::string_view piece) {
    response.body.append(piece);
    return true;
  });
  if (!status)
    return std::unexpected(std::move(status.error()));
  response.status = *status;
  return response;
}

}  // namespace ostrel::http
