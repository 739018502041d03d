/*
 * Works on auth.json as a parsed value, not as text: read_json brings the text in, the two members
 * named below are changed, and render turns the result back into text. auth_with_key puts the
 * members in, and auth_without_ours undoes that one member at a time, telling ours from the user's
 * by value alone. Nothing here touches the disk or keeps state between calls.
 */
#include "codex_config/auth.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "codex_config/owned_settings.h"
#include "json/reader.h"

namespace ostrel::codex_config {
namespace {

constexpr const char* key_name = "OPENAI_API_KEY";
constexpr const char* mode_name = "auth_mode";
constexpr const char* mode_value = api_key_auth;

// The file's JSON, or nothing when it is not JSON or is nested too deeply to read
// safely.
std::optional<nlohmann::json> read_json(std::string_view text) {
  auto value = json::parse_value(text);
  if (!value)
    return std::nullopt;
  return nlohmann::json(*value);
}

// Keys come out sorted (std::map), so upper-case keys lead.
std::string render(const nlohmann::json& auth) {
  // With the replace handler, invalid UTF-8 in a string becomes U+FFFD; the default strict handler
  // would throw instead.
  return auth.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string auth_with_key(const std::optional<std::string>& current, std::string_view api_key) {
  nlohmann::json auth = nlohmann::json::object();
  if (current) {
    if (auto parsed = read_json(*current))
      auth = std::move(*parsed);
  }
  // Indexing an array or a string by key would throw, so such values go to render untouched.
  if (auth.is_object()) {
    auth[key_name] = api_key;
    auth[mode_name] = mode_value;
  }
  return render(auth);
}

bool auth_holds_key(std::string_view current, std::string_view api_key) {
  if (api_key.empty())
    return false;
  std::optional<nlohmann::json> auth = read_json(current);
  if (!auth || !auth->is_object())
    return false;
  auto found = auth->find(key_name);
  return found != auth->end() && found->is_string() &&
         found->get_ref<const std::string&>() == api_key;
}

std::optional<std::string> auth_without_ours(std::string_view current,
                                             const std::optional<std::string>& backup,
                                             const std::vector<std::string>& our_keys) {
  std::optional<nlohmann::json> auth = read_json(current);
  if (!auth || !auth->is_object())
    return std::string(current);
  std::optional<nlohmann::json> original = backup ? read_json(*backup) : std::nullopt;
  const bool had_object = original && original->is_object();
  auto is_ours = [&](const char* name, const nlohmann::json& value) {
    if (!value.is_string())
      return false;
    const std::string& text = value.get_ref<const std::string&>();
    // The string_view makes this a comparison of characters; two const char* would compare as
    // pointers.
    return name == std::string_view(mode_name)
               ? text == mode_value
               : std::ranges::find(our_keys, text) != our_keys.end();
  };
  bool changed = false;
  for (const char* name : {key_name, mode_name}) {
    auto found = auth->find(name);
    if (found == auth->end() || !is_ours(name, *found))
      continue;
    if (had_object && original->contains(name))
      *found = (*original)[name];
    else
      auth->erase(found);
    changed = true;
  }
  // The text goes back unrendered, because render would reorder the user's keys and change the
  // spacing.
  if (!changed)
    return std::string(current);
  // Parsed values are compared, so layout does not matter: with a backup of {"a":1}, removing our
  // two members leaves an equal object, and the backup's own text is returned.
  if (original && *auth == *original)
    return backup;
  if (auth->empty() && !backup)
    return std::nullopt;
  return render(*auth);
}

}  // namespace ostrel::codex_config
