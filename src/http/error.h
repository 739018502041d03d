// How a request of ours failed. The subject is the address where it matters; the detail is
// the HTTP client's text, or the limit the transfer ran into (seconds or bytes) as the code
// notes. What the request was for is the caller's: its catalogue gives it to http::message.
#pragma once

#include <optional>
#include <string_view>

#include "error/error.h"

namespace ostrel::http {

enum class Code {
  transfer_failed,  // detail: the HTTP client's text (it may be empty)
  // subject: an address the client does not take (macOS), or its parser refuses (`url_parts`:
  // the detail is the parser's reason)
  bad_address,
  not_connected,  // detail: the connect limit in seconds (macOS)
  cancelled,      // the caller gave up on the transfer
  timed_out,      // detail: the overall deadline in seconds
  stalled,        // detail: the stall limit in seconds
  too_large,      // detail: the body's limit in bytes
  sink_refused,   // the body's taker refused a piece; it keeps its own reason
};

using Error = ostrel::Error<Code>;

// The code's stable name, e.g. "http.timed_out".
[[nodiscard]] std::string_view wire_name(Code code);

// The code a wire name stands for: how a domain that carries an HTTP failure in its own error
// (the wire name as subject, the detail as it is) gets the failure back for its text.
[[nodiscard]] std::optional<Code> code_named(std::string_view name);

}  // namespace ostrel::http
