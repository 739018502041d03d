// Cleaning and ordering the service's model list before it becomes the catalog.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codex_config/model_input.h"

namespace ostrel::codex_config {

// Used when the service offers no usable model.
inline constexpr const char* fallback_model = "vindle-code";

struct NormalizedModel {
  std::string slug;                        // trimmed, never empty
  std::string display_name;                // trimmed, never empty: the slug when none was given
  std::optional<std::string> description;  // trimmed, never empty when present
  std::int32_t sort_order = 0;
  bool image_input = false;

  bool operator==(const NormalizedModel&) const = default;
};

// Trimmed, first of each slug kept, sorted stably by sort order; never empty.
[[nodiscard]] std::vector<NormalizedModel> normalize_models(
    const std::vector<CodexCatalogModelInput>& models);

// The form kept in the state file; normalising it again gives the same model.
[[nodiscard]] CodexCatalogModelInput to_model_input(const NormalizedModel& model);

}  // namespace ostrel::codex_config
