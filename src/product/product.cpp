#include "product/product.h"

#include <cstdlib>

namespace ostrel::product {

std::string_view version() {
  return OSTREL_VERSION;
}

std::string api_base() {
#if OSTREL_DEV
  if (const char* env = std::getenv("OSTREL_API_BASE"); env != nullptr && *env != '\0')
    return env;
#endif
  return OSTREL_API_BASE;
}

}  // namespace ostrel::product
