// The key in Codex's own credentials file, auth.json: what apply writes there and
// what clear takes out again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel::codex_config {

// The auth.json text with "OPENAI_API_KEY" set to the key and "auth_mode" to "apikey",
// every other key kept. `current` is the file's text, nothing when there is none; a
// text that is not JSON (or nested too deeply to read safely) gives way to a fresh
// object, and valid JSON that is not an object is written back without the keys.
// Pretty-printed, keys sorted, a final line break.
[[nodiscard]] std::string auth_with_key(const std::optional<std::string>& current,
                                        std::string_view api_key);

// The auth.json text with our part taken out of `current`: each of our two keys that
// still holds what we wrote goes back to its value in `backup` (the user's file before
// our first write), or goes when the backup had none; every other key stays as it is
// now. Nothing when only an empty object would be left of a file the user never had;
// `current` unchanged when it is not a JSON object.
[[nodiscard]] std::optional<std::string> auth_without_key(std::string_view current,
                                                          const std::optional<std::string>& backup,
                                                          std::string_view api_key);

// The auth.json text given back when we know what we wrote: `current` with our two
// keys back at the values `backup` (the user's file before our first write) had, or
// gone where it had none, every other member as it is now. The backup byte for byte
// when that is all it comes to; nothing when only an empty object would be left of a
// file the user never had; `current` unchanged when it is not a JSON object.
[[nodiscard]] std::optional<std::string> auth_without_ours(
    std::string_view current, const std::optional<std::string>& backup);

}  // namespace ostrel::codex_config
