// Path text for the names of programs and bundles.
#pragma once

#include <string>
#include <string_view>

namespace ostrel::codex_process {

// Joins a path and a relative path with exactly one "/" between them.
[[nodiscard]] std::string join_path(std::string_view base, std::string_view relative);

}  // namespace ostrel::codex_process
