// One model as the interface passes it to apply and as the state file keeps it.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "json/error.h"
#include "json/node.h"

namespace ostrel::codex_config {

struct CodexCatalogModelInput {
  std::string slug;
  std::optional<std::string> display_name;
  std::optional<std::string> description;
  std::optional<std::string> modality;  // "multimodal" marks a model that accepts images
  std::optional<std::int32_t> sort_order;

  bool operator==(const CodexCatalogModelInput&) const = default;
};

// Keys may come in any order and unknown keys are skipped; a missing "slug", a key
// given twice or a "sortOrder" that is not a signed 32-bit integer is an error.
[[nodiscard]] std::expected<CodexCatalogModelInput, json::Error> decode_model_input(
    const json::Node& node);

// A JSON array of model objects: the one reader of a model list, wherever it comes
// from (the page's apply call, the state file, `ostrel config apply --models`).
[[nodiscard]] std::expected<std::vector<CodexCatalogModelInput>, json::Error> decode_model_list(
    const json::Node& node);

// All five keys in declared order, an absent value as null.
[[nodiscard]] nlohmann::ordered_json encode_model_input(const CodexCatalogModelInput& model);

}  // namespace ostrel::codex_config
