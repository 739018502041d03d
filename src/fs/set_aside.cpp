/*
 * Renames a file in two steps, a hard link under the new name and then an unlink of the old one,
 * so its content has a name throughout.
 */
#include "fs/set_aside.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

namespace ostrel::fs {

std::expected<std::filesystem::path, SetAsideFailure> set_aside(const std::filesystem::path& file) {
  // Taken once, so retries differ only in their number.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  char stamp[32] = "";
  if (::gmtime_r(&now, &utc) != nullptr)
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path aside = file;
    aside += ".corrupt-";
    aside += stamp;
    if (attempt > 0) {
      // Appended in two steps: GCC 12's -Wrestrict misreads `"-" + std::to_string(n)` at -O2.
      aside += "-";
      aside += std::to_string(attempt);
    }
    if (::link(file.c_str(), aside.c_str()) == 0) {
      if (::unlink(file.c_str()) != 0)
        return std::unexpected(SetAsideFailure{.error = errno, .kept_both = true});
      return aside;
    }
    // Only a taken name is worth another try; other errors end the loop at once.
    if (errno != EEXIST || attempt >= 100)
      return std::unexpected(SetAsideFailure{.error = errno});
  }
}

}  // namespace ostrel::fs
