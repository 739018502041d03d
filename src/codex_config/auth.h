// The key in Codex's own credentials file, auth.json.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace ostrel::codex_config {

// Sets "OPENAI_API_KEY" and "auth_mode" in auth.json and keeps every other key. When
// `take_backup` is set, the file's text before the write (or null when there was no
// file) goes into `auth_backup` first.
[[nodiscard]] std::expected<void, std::string> apply_auth(const std::filesystem::path& home,
                                                          const std::string& api_key,
                                                          std::optional<std::string>& auth_backup,
                                                          bool take_backup);

}  // namespace ostrel::codex_config
