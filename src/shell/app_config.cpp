/*
 * Looks up a window's fixed settings by label; an unknown label gives nullptr.
 */
#include "shell/app_config.h"

namespace ostrel::shell {

const WindowConfig* find_window_config(std::string_view label) {
  for (const auto& w : kWindows) {
    if (w.label == label)
      return &w;
  }
  return nullptr;
}

}  // namespace ostrel::shell
