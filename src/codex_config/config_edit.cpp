#include "codex_config/config_edit.h"

#include "codex_config/catalog_pointer.h"

namespace ostrel::codex_config {
namespace {

const toml::Path root{};
const toml::Path providers{"model_providers"};
const toml::Path features{"features"};

// Every edit here addresses the root or a table just checked or made standard, and
// taking out a key that is not there is no refusal: none is refused, so its result
// is dropped.
void edit(std::expected<void, std::string> result) {
  (void)result;
}

// Whether `value` is a string that `test` accepts.
template <typename Test>
bool string_that(const std::optional<toml::Value>& value, Test&& test) {
  const std::string* text = value ? value->get_if<std::string>() : nullptr;
  return text != nullptr && test(*text);
}

// An inline table of the user's becomes a standard one with the same members, so that
// every provider and switch the user had is still defined beside ours; any other
// value gives way to a new, empty table.
void ensure_standard_table(toml::Document& document, const std::string& key) {
  if (document.kind({key}) == toml::ItemKind::inline_table)
    edit(document.expand_inline_table(root, key));
  if (document.kind({key}) != toml::ItemKind::standard_table)
    edit(document.set_table(root, key));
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
    edit(document.set(root, "model_catalog_json", *literal));
  } else {
    edit(document.set(root, "model_catalog_json", toml::Value::of_string(std::string(path))));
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
  edit(document.set(root, "model_provider", toml::Value::of_string(provider_id)));
  set_catalog_pointer(document, catalog_path);
  edit(document.set(root, "model",
                    toml::Value::of_string(models.empty() ? fallback_model : models.front().slug)));
  edit(document.set(root, "preferred_auth_method", toml::Value::of_string("apikey")));

  ensure_standard_table(document, "model_providers");
  edit(document.set_table(providers, provider_id));
  const toml::Path ours{"model_providers", provider_id};
  edit(document.set(ours, "name", toml::Value::of_string(provider_id)));
  edit(document.set(ours, "base_url", toml::Value::of_string(std::string(base_url))));
  edit(document.set(ours, "wire_api", toml::Value::of_string("responses")));
  edit(document.set(ours, "experimental_bearer_token",
                    toml::Value::of_string(std::string(api_key))));
  edit(document.set(ours, "requires_openai_auth", toml::Value::of_bool(false)));
  edit(document.set(ours, "supports_websockets", toml::Value::of_bool(false)));
}

void enable_skills_feature(toml::Document& document) {
  ensure_standard_table(document, "features");
  edit(document.set(features, "skills", toml::Value::of_bool(true)));
}

void remove_provider(toml::Document& document,
                     const std::optional<std::string>& previous_provider) {
  if (document.kind(providers) == toml::ItemKind::standard_table) {
    edit(document.remove(providers, provider_id));
  }
  if (string_that(document.get({"model_catalog_json"}), is_our_catalog_path)) {
    edit(document.remove(root, "model_catalog_json"));
  }
  if (current_model_provider(document) != provider_id)
    return;
  if (previous_provider && !previous_provider->empty()) {
    edit(document.set(root, "model_provider", toml::Value::of_string(*previous_provider)));
  } else {
    edit(document.remove(root, "model_provider"));
  }
}

void remove_our_part(toml::Document& document, const toml::Document* backup,
                     std::string_view our_model) {
  auto put_back = [&](const toml::Path& table, const std::string& key) {
    toml::Path path = table;
    path.push_back(key);
    std::optional<toml::Value> original = backup != nullptr ? backup->get(path) : std::nullopt;
    if (!original) {
      edit(document.remove(table, key));
    } else if (document.get(path) != original) {
      // A table of the user's (`[features.skills]`, say) comes back as an inline one.
      edit(document.set(table, key, *original));
    }
  };
  auto holds_string = [&](const std::string& key, auto&& ours) {
    return string_that(document.get({key}), ours);
  };

  if (document.kind(providers) == toml::ItemKind::standard_table) {
    edit(document.remove(providers, provider_id));
    if (document.keys(providers).empty() && (backup == nullptr || !backup->get(providers)))
      edit(document.remove(root, "model_providers"));
  }
  if (holds_string("model_provider", [](const std::string& v) { return v == provider_id; }))
    put_back(root, "model_provider");
  if (holds_string("model_catalog_json", is_our_catalog_path))
    put_back(root, "model_catalog_json");
  if (holds_string("model", [&](const std::string& v) { return v == our_model; }))
    put_back(root, "model");
  if (holds_string("preferred_auth_method", [](const std::string& v) { return v == "apikey"; }))
    put_back(root, "preferred_auth_method");

  if (document.kind(features) == toml::ItemKind::standard_table) {
    if (document.get({"features", "skills"}) == toml::Value::of_bool(true)) {
      put_back(features, "skills");
    }
    if (document.keys(features).empty() && (backup == nullptr || !backup->get(features)))
      edit(document.remove(root, "features"));
  }
}

std::optional<std::string> current_model_provider(const toml::Document& document) {
  auto value = document.get({"model_provider"});
  const std::string* text = value ? value->get_if<std::string>() : nullptr;
  if (text == nullptr)
    return std::nullopt;
  return *text;
}

}  // namespace ostrel::codex_config
