// The user's home folder: $HOME when it is set, else the password database's entry.
#pragma once

#include <optional>
#include <string>

namespace ostrel::fs {

// Nothing when neither says.
[[nodiscard]] std::optional<std::string> user_home();

}  // namespace ostrel::fs
