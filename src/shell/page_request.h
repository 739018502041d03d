// What our page scheme answers, the same on every platform: each backend only
// turns the answer into its own response.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/embedded_files.h"

namespace ostrel::shell {

struct PageAnswer {
  std::string_view content_type;
  std::string_view embedded;        // bytes of the embedded set, which live for the program's life
  std::optional<std::string> read;  // or those of a file read for this request (dev builds)

  [[nodiscard]] std::string_view bytes() const { return read ? std::string_view(*read) : embedded; }
};

// The answer to a request for `uri`, whose path is `path`: "/" is index.html. Nothing
// (not found) for an address that is not our page's or a file the set lacks. Dev builds
// serve the folder OSTREL_DEV_INTERFACE_DIR instead of the set when it is given (a test
// page), regular files inside it only.
[[nodiscard]] std::optional<PageAnswer> answer_page_request(std::string_view uri,
                                                            std::string_view path,
                                                            std::span<const EmbeddedFile> assets);

}  // namespace ostrel::shell
