// The edits the manager makes to Codex's config.toml, on a document that keeps the
// user's own text, comments and layout.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codex_config/models.h"
#include "toml/document.h"

namespace ostrel::codex_config {

// Our provider id, also its `name`.
inline constexpr const char* provider_id = "ostrel";

// Errors: "解析 config.toml 失败: {parser's message}".
[[nodiscard]] std::expected<toml::Document, std::string> parse_toml(std::string text);

// Makes our provider the active one, pointing at the catalog, with the first model
// selected and API-key sign-in; replaces any earlier "ostrel" provider in place.
void upsert_provider(toml::Document& document, std::string_view base_url, std::string_view api_key,
                     std::string_view catalog_path, const std::vector<NormalizedModel>& models);

// Switches on `features.skills`.
void enable_skills_feature(toml::Document& document);

// Takes our provider and our catalog pointer out and gives `model_provider` back to
// `previous_provider`, or removes it when there is none.
void remove_provider(toml::Document& document, const std::optional<std::string>& previous_provider);

// The top-level `model_provider` when it is a string.
[[nodiscard]] std::optional<std::string> current_model_provider(const toml::Document& document);

}  // namespace ostrel::codex_config
