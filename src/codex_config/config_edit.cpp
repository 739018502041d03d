#include "codex_config/config_edit.h"

#include "codex_config/catalog_pointer.h"

namespace ostrel::codex_config {
namespace {

const toml::Path root{};
const toml::Path providers{"model_providers"};
const toml::Path features{"features"};

void ensure_standard_table(toml::Document& document, const std::string& key) {
  if (document.kind({key}) != toml::ItemKind::standard_table)
    document.set_table(root, key);
}

// A double-quoted string with backslashes and quotes escaped; when that is not a
// valid TOML value (a control character in the path), the editor's own quoting.
void set_catalog_pointer(toml::Document& document, std::string_view path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '\\' || c == '"')
      quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  if (auto literal = toml::parse_value(quoted); literal) {
    document.set(root, "model_catalog_json", *literal);
  } else {
    document.set(root, "model_catalog_json", toml::Value::of_string(std::string(path)));
  }
}

}  // namespace

std::expected<toml::Document, std::string> parse_toml(std::string text) {
  auto document = toml::Document::parse(std::move(text));
  if (!document)
    return std::unexpected("解析 config.toml 失败: " + document.error());
  return document;
}

void upsert_provider(toml::Document& document, std::string_view base_url, std::string_view api_key,
                     std::string_view catalog_path, const std::vector<NormalizedModel>& models) {
  document.set(root, "model_provider", toml::Value::of_string(provider_id));
  set_catalog_pointer(document, catalog_path);
  document.set(root, "model",
               toml::Value::of_string(models.empty() ? fallback_model : models.front().slug));
  document.set(root, "preferred_auth_method", toml::Value::of_string("apikey"));

  ensure_standard_table(document, "model_providers");
  document.set_table(providers, provider_id);
  const toml::Path ours{"model_providers", provider_id};
  document.set(ours, "name", toml::Value::of_string(provider_id));
  document.set(ours, "base_url", toml::Value::of_string(std::string(base_url)));
  document.set(ours, "wire_api", toml::Value::of_string("responses"));
  document.set(ours, "experimental_bearer_token", toml::Value::of_string(std::string(api_key)));
  document.set(ours, "requires_openai_auth", toml::Value::of_bool(false));
  document.set(ours, "supports_websockets", toml::Value::of_bool(false));
}

void enable_skills_feature(toml::Document& document) {
  ensure_standard_table(document, "features");
  document.set(features, "skills", toml::Value::of_bool(true));
}

void remove_provider(toml::Document& document,
                     const std::optional<std::string>& previous_provider) {
  if (document.kind(providers) == toml::ItemKind::standard_table) {
    document.remove(providers, provider_id);
  }
  if (auto pointer = document.get({"model_catalog_json"});
      pointer && pointer->type == toml::Type::string && is_our_catalog_path(pointer->text)) {
    document.remove(root, "model_catalog_json");
  }
  if (previous_provider && !previous_provider->empty()) {
    // Already that provider: the line stays as the user wrote it, comment included.
    if (current_model_provider(document) != previous_provider)
      document.set(root, "model_provider", toml::Value::of_string(*previous_provider));
  } else {
    document.remove(root, "model_provider");
  }
}

std::optional<std::string> current_model_provider(const toml::Document& document) {
  auto value = document.get({"model_provider"});
  if (!value || value->type != toml::Type::string)
    return std::nullopt;
  return value->text;
}

}  // namespace ostrel::codex_config
