/*
 * Formats an error number as its generic-category text followed by the number itself.
 */
#include "fs/os_error.h"

#include <system_error>

namespace ostrel::fs {

std::string os_error(int error_number) {
  return std::generic_category().message(error_number) + " (os error " +
         std::to_string(error_number) + ")";
}

}  // namespace ostrel::fs
