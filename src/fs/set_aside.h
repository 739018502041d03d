// Keeping a file that cannot be read beside itself, for recovery, so that a fresh
// one can take its place without losing its bytes.
#pragma once

#include <expected>
#include <filesystem>

namespace ostrel::fs {

// Why a file could not be set aside: the errno, and whether the copy was made but
// the original could not be removed (it is then in both places).
struct SetAsideFailure {
  int error = 0;
  bool kept_both = false;
};

// Moves `file` to "<file>.corrupt-<UTC time>" beside it, or "…-1", "…-2" … when that
// name is taken, and gives the new path. A hard link never replaces an existing file,
// as a rename would one made in between; after 100 taken names it gives up (EEXIST).
[[nodiscard]] std::expected<std::filesystem::path, SetAsideFailure> set_aside(
    const std::filesystem::path& file);

}  // namespace ostrel::fs
