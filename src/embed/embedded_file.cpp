/*
 * Linear search by exact path; returns a pointer into the caller's table, or null.
 */
#include "embed/embedded_file.h"

namespace ostrel::embed {

const EmbeddedFile* find_embedded(std::span<const EmbeddedFile> files, std::string_view path) {
  for (const auto& f : files) {
    if (f.path == path)
      return &f;
  }
  return nullptr;
}

}  // namespace ostrel::embed
