/*
 * Asks the service for the usage with a single GET and sorts the outcome into a record, a JSON
 * null or an Error. A failed request is reported first, then a status outside 2xx, then a body
 * that is not a JSON object.
 */
#include "account_usage/usage_query.h"

#include "http/http_fetch.h"
#include "json/reader.h"

namespace ostrel::account_usage {

std::expected<nlohmann::ordered_json, Error> fetch_usage(std::string_view api_base,
                                                         std::string_view api_key,
                                                         const std::atomic<bool>* cancel) {
  std::string base(api_base);
  // The path appended below starts with a slash, so a trailing one here would double it.
  while (!base.empty() && base.back() == '/')
    base.pop_back();
  http::FetchOptions options;
  options.max_bytes = 1024 * 1024;
  options.connect_limit = kQueryLimit;
  options.deadline = kQueryLimit;
  options.headers.push_back("x-api-key: " + std::string(api_key));
  options.headers.push_back("Accept: application/json");
  options.cancel = cancel;
  auto response = http::http_get(base + "/api/codex/usage", options);
  if (!response) {
    return std::unexpected(Error{Code::request_failed,
                                 std::string(http::wire_name(response.error().code)),
                                 std::move(response.error().detail)});
  }

  // Parsed before the status is checked, because a refusal may carry its reason in the body.
  auto body = json::parse_value(response->body);
  const nlohmann::ordered_json* envelope = body && body->is_object() ? &*body : nullptr;
  if (response->status / 100 != 2) {
    if (envelope != nullptr) {
      auto error = envelope->find("error");
      if (error != envelope->end() && error->is_string() &&
          !error->get_ref<const std::string&>().empty())
        return std::unexpected(Error{Code::service_refused, {}, error->get<std::string>()});
    }
    return std::unexpected(Error{Code::bad_status, {}, std::to_string(response->status)});
  }
  if (envelope == nullptr)
    return std::unexpected(Error{Code::bad_answer, {}, {}});
  // A 2xx object without a `data` object is a success holding null, not an error.
  auto data = envelope->find("data");
  if (data == envelope->end() || !data->is_object())
    return nlohmann::ordered_json(nullptr);
  return *data;
}

}  // namespace ostrel::account_usage
