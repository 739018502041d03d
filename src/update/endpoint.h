// The update feed's address: built from the service base URL, checked against
// the transport rule, and given the running system's values when a request goes out.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace ostrel::update {

inline constexpr std::string_view kEndpointTemplate =
    "/api/codex/desktop/update/{{target}}/{{arch}}/{{current_version}}";

// The feed endpoint under `api_base`: blanks trimmed, every trailing "/" removed, the
// template appended with its placeholders kept. Fails with "api_base 为空" or
// "更新端点无效: " followed by the URL parser's message.
[[nodiscard]] std::expected<std::string, std::string> feed_endpoint(std::string_view api_base);

// Only https is accepted; plain http only towards a loopback address (development
// and tests). `what` names the address in the message, e.g. "更新端点".
[[nodiscard]] std::expected<void, std::string> check_transport(std::string_view url,
                                                               std::string_view what);

// The endpoint with {{target}}, {{arch}} and {{current_version}} filled in.
[[nodiscard]] std::string fill_placeholders(std::string url, std::string_view target,
                                            std::string_view arch, std::string_view version);

}  // namespace ostrel::update
