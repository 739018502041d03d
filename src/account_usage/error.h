// How asking the service for the account's usage failed.
#pragma once

#include <string_view>

#include "error/error.h"

namespace ostrel::account_usage {

enum class Code {
  request_failed,   // subject: the HTTP failure's wire name; detail: its detail
  service_refused,  // detail: the service's own `error` text, shown as it is
  bad_status,       // detail: the HTTP status, when the service gave no words of its own
  bad_answer,       // a successful answer that is no JSON object
};

using Error = ostrel::Error<Code>;

// The code's stable name, e.g. "account_usage.bad_status".
[[nodiscard]] std::string_view wire_name(Code code);

}  // namespace ostrel::account_usage
