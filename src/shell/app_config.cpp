#include "shell/app_config.h"

#include <cstdlib>

namespace ostrel::shell {

const WindowConfig* find_window_config(std::string_view label) {
  for (const auto& w : kWindows) {
    if (w.label == label)
      return &w;
  }
  return nullptr;
}

std::string_view version() {
  return OSTREL_VERSION;
}

std::string api_base() {
#if OSTREL_DEV
  if (const char* env = std::getenv("OSTREL_API_BASE"); env != nullptr && *env != '\0') {
    return env;
  }
#endif
  return OSTREL_API_BASE;
}

}  // namespace ostrel::shell
