/*
 * Maps a page address to content: foreign addresses are turned away, the path becomes a file name,
 * and the bytes come from the dev folder or the embedded set.
 */
#include "shell/page_request.h"

#include <cstdlib>

#include "shell/folder_file.h"
#include "shell/url_rule.h"

namespace ostrel::shell {

std::optional<PageAnswer> answer_page_request(std::string_view uri, std::string_view path,
                                              std::span<const EmbeddedFile> assets) {
  if (!is_own_page(uri))
    return std::nullopt;
  // "//app.js" becomes "app.js", and "/" becomes empty and so index.html.
  while (!path.empty() && path.front() == '/')
    path.remove_prefix(1);
  const std::string file_path = path.empty() ? "index.html" : std::string(path);
#if OSTREL_DEV
  if (const char* dir = std::getenv("OSTREL_DEV_INTERFACE_DIR"); dir != nullptr && *dir != '\0') {
    auto body = read_file_inside(dir, file_path);
    // No fallback to the embedded set: a file the dev folder lacks is not found.
    if (!body)
      return std::nullopt;
    return PageAnswer{content_type_for(file_path), {}, std::move(*body)};
  }
#endif
  const EmbeddedFile* file = find_embedded(assets, file_path);
  if (file == nullptr)
    return std::nullopt;
  return PageAnswer{content_type_for(file_path), file->bytes, std::nullopt};
}

}  // namespace ostrel::shell
