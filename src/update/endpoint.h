// The update feed's address: built from the service base URL, checked against
// the transport rule, and given the running system's values when a request goes out.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "update/error.h"

namespace ostrel::update {

inline constexpr std::string_view kEndpointTemplate =
    "/api/codex/desktop/update/{{target}}/{{arch}}/{{current_version}}";

// The feed endpoint under `api_base`: blanks trimmed, every trailing "/" removed, the
// template appended with its placeholders kept. Fails with api_base_empty, or
// endpoint_invalid with the URL parser's words.
[[nodiscard]] std::expected<std::string, Error> feed_endpoint(std::string_view api_base);

// Which address check_transport looks at: it decides the codes it fails with.
enum class Address { endpoint, download };

// Only https is accepted; plain http only towards a loopback address (development
// and tests).
[[nodiscard]] std::expected<void, Error> check_transport(std::string_view url, Address address);

// The endpoint with {{target}}, {{arch}} and {{current_version}} filled in.
[[nodiscard]] std::string fill_placeholders(std::string url, std::string_view target,
                                            std::string_view arch, std::string_view version);

}  // namespace ostrel::update
