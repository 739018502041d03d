// The key in Codex's own credentials file, auth.json.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace ostrel::codex_config {

// Sets "OPENAI_API_KEY" and "auth_mode" in auth.json and keeps every other key. The
// caller has taken the file's backup before.
[[nodiscard]] std::expected<void, std::string> apply_auth(const std::filesystem::path& home,
                                                          const std::string& api_key);

}  // namespace ostrel::codex_config
