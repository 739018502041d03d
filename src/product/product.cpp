/*
 * Settings come from compile-time macros; when OSTREL_DEV is nonzero, the environment is read
 * first, afresh on each call.
 */
#include "product/product.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace ostrel::product {

std::string_view version() {
  return OSTREL_VERSION;
}

std::string api_base() {
#if OSTREL_DEV
  // A variable set to nothing counts as unset.
  if (const char* env = std::getenv("OSTREL_API_BASE"); env != nullptr && *env != '\0')
    return env;
#endif
  return OSTREL_API_BASE;
}

std::chrono::milliseconds dev_wait([[maybe_unused]] const char* name,
                                   std::chrono::milliseconds wait) {
#if OSTREL_DEV
  if (const char* env = std::getenv(name); env != nullptr) {
    const std::string_view text(env);
    long long ms = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
    // The number must fill the whole text: "250" gives 250 ms, while "250ms", "0" or an
    // overflowing value leaves `wait` in force.
    if (error == std::errc() && end == text.data() + text.size() && ms > 0)
      return std::chrono::milliseconds(ms);
  }
#endif
  return wait;
}

}  // namespace ostrel::product
