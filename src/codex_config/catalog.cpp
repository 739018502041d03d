#include "codex_config/catalog.h"

#include <unistd.h>

#include <nlohmann/json.hpp>
#include <system_error>

#include "codex_config/embedded_texts.h"
#include "codex_config/file_names.h"
#include "codex_config/home.h"
#include "codex_config/text_file.h"

namespace ostrel::codex_config {
namespace {

// nlohmann::json keeps object keys in a std::map, which gives the byte order the
// catalog is rendered in.
using Json = nlohmann::json;

// The template file leaves the two instruction fields empty: both are filled here
// from one text, so they cannot drift apart.
std::expected<Json, std::string> model_template() {
  Json parsed;
  try {
    parsed = Json::parse(embedded::model_template());
  } catch (const Json::exception& e) {
    return std::unexpected("解析内置 model catalog 模板失败: " + std::string(e.what()));
  }
  if (!parsed.is_object())
    return std::unexpected(std::string("model catalog 模板根节点必须是 object"));
  std::string instructions(embedded::base_instructions());
  parsed["base_instructions"] = instructions;
  parsed["model_messages"]["instructions_template"] = std::move(instructions);
  return parsed;
}

Json entry_for(const Json& model_template, const NormalizedModel& model, int priority) {
  Json entry = model_template;
  entry["slug"] = model.slug;
  entry["display_name"] = model.display_name;
  entry["description"] = model.description ? *model.description : "Ostrel · " + model.display_name;
  entry["priority"] = priority;
  entry["visibility"] = "list";
  entry["supported_in_api"] = true;
  entry["context_window"] = 1048576;
  entry["max_context_window"] = 1048576;
  entry["effective_context_window_percent"] = 95;
  entry["truncation_policy"] = Json{{"mode", "tokens"}, {"limit", 16384}};
  entry["input_modalities"] =
      model.image_input ? Json::array({"text", "image"}) : Json::array({"text"});
  for (const char* key : {"provider", "hidden", "displayName"})
    entry.erase(key);
  return entry;
}

std::string catalog_path_text(const std::filesystem::path& home) {
  std::filesystem::path path = home / catalog_file;
  if (!path.native().starts_with('/')) {
    std::error_code error;
    std::filesystem::path current = std::filesystem::current_path(error);
    if (!error)
      path = current / path;
  }
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(path, error);
  std::string text = path_text(error ? path : resolved);
  if (text.starts_with("\\\\?\\"))
    text.erase(0, 4);
  return text;
}

}  // namespace

std::expected<std::string, std::string> build_catalog(const std::vector<NormalizedModel>& models) {
  auto base = model_template();
  if (!base)
    return std::unexpected(base.error());
  Json entries = Json::array();
  int priority = 1;
  for (const NormalizedModel& model : models) {
    entries.push_back(entry_for(*base, model, priority++));
  }
  Json catalog = Json::object();
  catalog["models"] = std::move(entries);
  return catalog.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::expected<std::string, std::string> write_catalog(const std::filesystem::path& home,
                                                      const std::string& catalog) {
  if (auto written = write_text(home / catalog_file, catalog); !written) {
    return std::unexpected(written.error());
  }
  // The earlier name is only ever removed; failing to remove it changes nothing.
  if (path_exists(home / legacy_catalog_file))
    ::unlink((home / legacy_catalog_file).c_str());
  return catalog_path_text(home);
}

}  // namespace ostrel::codex_config
