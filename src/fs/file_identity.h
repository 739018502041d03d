// Which file a path names at one moment: enough to tell, just before replacing it,
// whether someone else replaced or rewrote it since we read it. A writer that renames
// a new file into place changes the inode; one that rewrites in place changes the
// size or the change time.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>

namespace ostrel::fs {

struct FileIdentity {
  bool present = false;  // false: no file there (then every other field is zero)
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0, changed_ns = 0;

  bool operator==(const FileIdentity&) const = default;
};

[[nodiscard]] FileIdentity identity_of(const struct stat& info);

// Of the file `path` names, through links; not present when nothing is there. Fails
// with the errno of any other failure.
[[nodiscard]] std::expected<FileIdentity, int> identity_of(const std::filesystem::path& path);

}  // namespace ostrel::fs
