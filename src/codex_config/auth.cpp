#include "codex_config/auth.h"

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
  return auth.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string auth_with_key(const std::optional<std::string>& current, std::string_view api_key) {
  nlohmann::json auth = nlohmann::json::object();
  if (current) {
    if (auto parsed = read_json(*current))
      auth = std::move(*parsed);
  }
  if (auth.is_object()) {
    auth[key_name] = api_key;
    auth[mode_name] = mode_value;
  }
  return render(auth);
}

std::optional<std::string> auth_without_key(std::string_view current,
                                            const std::optional<std::string>& backup,
                                            std::string_view api_key) {
  std::optional<nlohmann::json> auth = read_json(current);
  if (!auth || !auth->is_object())
    return std::string(current);
  std::optional<nlohmann::json> original = backup ? read_json(*backup) : std::nullopt;
  bool changed = false;
  for (auto [name, ours] :
       {std::pair{key_name, api_key}, std::pair{mode_name, std::string_view(mode_value)}}) {
    auto found = auth->find(name);
    if (found == auth->end() || !found->is_string() || found->get<std::string>() != ours)
      continue;
    if (!original || !original->is_object() || !original->contains(name)) {
      auth->erase(found);
      changed = true;
    } else if (*found != (*original)[name]) {
      *found = (*original)[name];
      changed = true;
    }
  }
  if (auth->empty() && !backup)
    return std::nullopt;
  return changed ? render(*auth) : std::string(current);
}

std::optional<std::string> auth_without_ours(std::string_view current,
                                             const std::optional<std::string>& backup) {
  std::optional<nlohmann::json> auth = read_json(current);
  if (!auth || !auth->is_object())
    return std::string(current);
  std::optional<nlohmann::json> original = backup ? read_json(*backup) : std::nullopt;
  const bool had_object = original && original->is_object();
  for (const char* name : {key_name, mode_name}) {
    if (had_object && original->contains(name)) {
      (*auth)[name] = (*original)[name];
    } else {
      auth->erase(name);
    }
  }
  if (original && *auth == *original)
    return backup;
  if (auth->empty() && !backup)
    return std::nullopt;
  return render(*auth);
}

}  // namespace ostrel::codex_config
