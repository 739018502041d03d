// The key in Codex's own credentials file, auth.json: what apply writes there and
// what clear takes out again.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::codex_config {

// The auth.json text with "OPENAI_API_KEY" set to the key and "auth_mode" to "apikey",
// every other key kept. `current` is the file's text, nothing when there is none; a
// text that is not JSON (or nested too deeply to read safely) gives way to a fresh
// object, and valid JSON that is not an object is written back without the keys.
// Pretty-printed, keys sorted, a final line break.
[[nodiscard]] std::string auth_with_key(const std::optional<std::string>& current,
                                        std::string_view api_key);

// The auth.json text with our part taken out of `current`: each of our two members
// that still holds what we wrote (one of `our_keys`; "apikey") goes back to its value
// in `backup` (the user's file before our first write), or goes where the backup had
// none. Every other member stays as it is now, and so does one of ours whose value
// is no longer what we wrote: the user's own key, or a Codex sign-in's. The backup
// byte for byte when that is all it comes to; `current` unchanged when nothing of
// ours is in it or it is not a JSON object; nothing when only an empty object would
// be left of a file the user never had.
[[nodiscard]] std::optional<std::string> auth_without_ours(
    std::string_view current, const std::optional<std::string>& backup,
    const std::vector<std::string>& our_keys);

// Whether the auth.json text's "OPENAI_API_KEY" is `api_key` (never for an empty key).
[[nodiscard]] bool auth_holds_key(std::string_view current, std::string_view api_key);

}  // namespace ostrel::codex_config
