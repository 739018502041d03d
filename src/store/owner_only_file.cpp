/*
 * Passes a whole-file write to the atomic writer with owner-only access and turns its failure into
 * a store error that carries the path and the system's error text.
 */
#include "store/owner_only_file.h"

#include "fs/atomic_write.h"
#include "fs/os_error.h"

namespace ostrel::store {

std::expected<void, Error> write_file_atomic(const std::filesystem::path& path,
                                             std::string_view text) {
  if (auto written = fs::write_atomic(path, text, fs::FileAccess::owner_only); !written)
    return std::unexpected(
        Error{Code::write_failed, path.string(), ostrel::fs::os_error(written.error())});
  return {};
}

}  // namespace ostrel::store
