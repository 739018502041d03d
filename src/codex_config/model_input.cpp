/*
 * Converts model entries between JSON and CodexCatalogModelInput. Decoding stops at the first
 * error and hands it up unchanged, so a caller gets either a complete value or the reason there is
 * none. Only shape and types are checked here; trimming, duplicate slugs and default values are
 * left to normalize_models.
 */
#include "codex_config/model_input.h"

#include "json/decode.h"

namespace ostrel::codex_config {

// One bad element fails the whole list. An empty array is valid and gives an empty list.
std::expected<std::vector<CodexCatalogModelInput>, json::Error> decode_model_list(
    const json::Node& node) {
  if (node.kind != json::Node::Kind::array)
    return std::unexpected(json::invalid_type(node, "a sequence"));
  std::vector<CodexCatalogModelInput> models;
  models.reserve(node.items.size());
  for (const json::Node& item : node.items) {
    auto model = decode_model_input(item);
    if (!model)
      return std::unexpected(model.error());
    models.push_back(std::move(*model));
  }
  return models;
}

std::expected<CodexCatalogModelInput, json::Error> decode_model_input(const json::Node& node) {
  auto fields = json::ObjectFields::read(
      node, {"slug", "displayName", "description", "modality", "sortOrder"});
  if (!fields)
    return std::unexpected(fields.error());

  CodexCatalogModelInput model;
  const json::Node* slug = fields->find("slug");
  // Only a missing slug is refused here; a blank string passes and is dropped later by
  // normalize_models.
  if (slug == nullptr)
    return std::unexpected(fields->missing("slug"));
  auto slug_text = json::as_string(*slug);
  if (!slug_text)
    return std::unexpected(slug_text.error());
  model.slug = std::move(*slug_text);

  // A missing key leaves the field as nullopt and counts as success; a value of the wrong type is
  // an error.
  auto optional_text = [&](std::string_view name,
                           std::optional<std::string>& out) -> std::expected<void, json::Error> {
    const json::Node* value = fields->find(name);
    if (value == nullptr)
      return {};
    auto text = json::as_optional_string(*value);
    if (!text)
      return std::unexpected(text.error());
    out = std::move(*text);
    return {};
  };
  if (auto ok = optional_text("displayName", model.display_name); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = optional_text("description", model.description); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = optional_text("modality", model.modality); !ok)
    return std::unexpected(ok.error());

  if (const json::Node* order = fields->find("sortOrder"); order != nullptr) {
    auto value = json::as_optional_i32(*order);
    if (!value)
      return std::unexpected(value.error());
    model.sort_order = *value;
  }
  return model;
}

// The order of these assignments is the order of the keys in the output, since ordered_json keeps
// insertion order.
nlohmann::ordered_json encode_model_input(const CodexCatalogModelInput& model) {
  auto text_or_null = [](const std::optional<std::string>& text) {
    // Both branches are wrapped because the conditional operator needs a common type.
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
  };
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["slug"] = model.slug;
  out["displayName"] = text_or_null(model.display_name);
  out["description"] = text_or_null(model.description);
  out["modality"] = text_or_null(model.modality);
  out["sortOrder"] = model.sort_order ? nlohmann::ordered_json(*model.sort_order)
                                      : nlohmann::ordered_json(nullptr);
  return out;
}

}  // namespace ostrel::codex_config
