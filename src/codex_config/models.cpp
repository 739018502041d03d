/*
 * Turns raw model entries into the cleaned, ordered list the catalog is built from, and back into
 * the input form for saving. Values left out are filled from the slug or from the entry's
 * position.
 */
#include "codex_config/models.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string_view>

#include "text/unicode.h"

namespace ostrel::codex_config {
namespace {

std::string trimmed(std::string_view text) {
  return std::string(text::trim_white_space(text));
}

// A modality that is given decides alone: "text" on the slug "x-vision" gives false. The slug is
// searched only when there is none.
bool accepts_images(const CodexCatalogModelInput& input, const std::string& slug) {
  if (input.modality)
    return text::ascii_lower(*input.modality) == "multimodal";
  std::string lower = text::ascii_lower(slug);
  return lower.find("vision") != std::string::npos || lower.find("image") != std::string::npos;
}

}  // namespace

std::vector<NormalizedModel> normalize_models(const std::vector<CodexCatalogModelInput>& models) {
  std::vector<NormalizedModel> out;
  std::set<std::string, std::less<>> taken;
  for (std::size_t index = 0; index < models.size(); ++index) {
    const CodexCatalogModelInput& input = models[index];
    std::string slug = trimmed(input.slug);
    // Slugs are compared after trimming and with case kept, so " a " and "a" collide but "A" stays
    // separate.
    if (slug.empty() || !taken.insert(slug).second)
      continue;

    NormalizedModel model;
    std::string display = input.display_name ? trimmed(*input.display_name) : std::string();
    model.display_name = display.empty() ? slug : display;
    if (input.description) {
      std::string description = trimmed(*input.description);
      if (!description.empty())
        model.description = std::move(description);
    }
    model.image_input = accepts_images(input, slug);
    // The index counts skipped entries too: in "a", "a", "b" without orders, "b" gets 2.
    model.sort_order = input.sort_order ? *input.sort_order : static_cast<std::int32_t>(index);
    model.slug = std::move(slug);
    out.push_back(std::move(model));
  }
  if (out.empty()) {
    out.push_back(NormalizedModel{fallback_model, fallback_model, std::nullopt, 0, false});
  }
  std::stable_sort(out.begin(), out.end(), [](const NormalizedModel& a, const NormalizedModel& b) {
    return a.sort_order < b.sort_order;
  });
  return out;
}

// Writes "text" explicitly, or a slug containing "vision" would turn into an image model when
// normalised again.
CodexCatalogModelInput to_model_input(const NormalizedModel& model) {
  return CodexCatalogModelInput{model.slug, model.display_name, model.description,
                                model.image_input ? "multimodal" : "text", model.sort_order};
}

}  // namespace ostrel::codex_config
