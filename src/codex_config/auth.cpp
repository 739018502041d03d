#include "codex_config/auth.h"

#include <nlohmann/json.hpp>

#include "codex_config/file_names.h"
#include "codex_config/text_file.h"

namespace ostrel::codex_config {

std::expected<void, std::string> apply_auth(const std::filesystem::path& home,
                                            const std::string& api_key) {
  const std::filesystem::path path = home / auth_file;
  auto text = read_text(path);
  if (!text)
    return std::unexpected(text.error());

  // Keys come out sorted (std::map), so upper-case keys lead.
  nlohmann::json auth = nlohmann::json::object();
  if (*text) {
    auth = nlohmann::json::parse(**text, nullptr, false);
    // Text that is not JSON is replaced by a fresh object.
    if (auth.is_discarded())
      auth = nlohmann::json::object();
  }
  // Valid JSON that is not an object is written back unchanged, without the key.
  if (auth.is_object()) {
    auth["OPENAI_API_KEY"] = api_key;
    auth["auth_mode"] = "apikey";
  }
  return write_text(path, auth.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n",
                    FileAccess::owner_only);
}

}  // namespace ostrel::codex_config
