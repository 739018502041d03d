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

// Takes our provider and our catalog pointer out and, while `model_provider` is ours,
// gives it back to `previous_provider` or removes it when there is none. A provider
// the user chose since (or any value that is not our id) stays.
void remove_provider(toml::Document& document, const std::optional<std::string>& previous_provider);

// Takes our part out of a document that changed since we wrote it, keeping every
// change that is not ours: our provider goes, and each top-level key and the skills
// switch that still holds what we wrote (`model` being `our_model`) goes back to the
// value it had in `backup` (the user's document before our first write; null when
// the user had none) or goes when it had none there. A `model_providers` or
// `features` table left empty goes too when `backup` had no such key.
void remove_our_part(toml::Document& document, const toml::Document* backup,
                     std::string_view our_model);

// The top-level `model_provider` when it is a string.
[[nodiscard]] std::optional<std::string> current_model_provider(const toml::Document& document);

}  // namespace ostrel::codex_config
