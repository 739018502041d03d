// Files built into the program byte for byte: tables of them are generated at build
// time by embed_files.cmake, so the program carries no hand-copied text.
#pragma once

#include <span>
#include <string_view>

namespace ostrel::embed {

struct EmbeddedFile {
  std::string_view path;  // relative, with '/' separators, e.g. "assets/index.js"
  std::string_view bytes;
};

[[nodiscard]] const EmbeddedFile* find_embedded(std::span<const EmbeddedFile> files,
                                                std::string_view path);

}  // namespace ostrel::embed
