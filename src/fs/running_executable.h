// The file of the running program, links resolved.
#pragma once

#include <filesystem>

namespace ostrel::fs {

// Empty when the system cannot say.
[[nodiscard]] std::filesystem::path running_executable();

}  // namespace ostrel::fs
