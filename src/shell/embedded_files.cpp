/*
 * Maps a file name to its content type by a case-sensitive match on its ending, with a generic
 * binary type for the rest.
 */
#include "shell/embedded_files.h"

#include <array>
#include <utility>

namespace ostrel::shell {

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> types{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".woff2", "font/woff2"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // The dot is part of each ending, so "a.mjs" does not match ".js" and the table's order does not
  // matter.
  for (const auto& [ext, type] : types) {
    if (path.ends_with(ext))
      return type;
  }
  return "application/octet-stream";
}

}  // namespace ostrel::shell
