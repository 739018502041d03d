// The backends' windows, each under its label in the configuration table.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

namespace ostrel::shell {

// The window of that label, or null when it has not been built.
template <class Window>
[[nodiscard]] Window* find_window(const std::vector<std::unique_ptr<Window>>& windows,
                                  std::string_view label) {
  for (const auto& w : windows) {
    if (w->label == label)
      return w.get();
  }
  return nullptr;
}

}  // namespace ostrel::shell
