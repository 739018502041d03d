// The text a person reads for a failed request: the one place its wording lives. Each text
// begins with what the request was for ("检查更新", "下载更新"), which the caller's catalogue
// supplies.
#pragma once

#include <string>
#include <string_view>

#include "http/error.h"

namespace ostrel::http {

// A failure's words after what the request was for: the joint ("失败: ", or nothing where the
// reason reads on from it, "超时（超过 1 分钟）") and the reason.
struct Wording {
  std::string_view joint;
  std::string reason;
};

[[nodiscard]] Wording wording(const Error& error);

// The finished text, e.g. "检查更新失败: Could not resolve host: a".
[[nodiscard]] std::string message(const Error& error, std::string_view what);

}  // namespace ostrel::http
