#include "codex_config/catalog.h"

#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>
#include <vector>

#include "codex_config/embedded_texts.h"
#include "codex_config/file_names.h"
#include "codex_config/home.h"
#include "fs/text_file.h"
#include "json/reader.h"

namespace ostrel::codex_config {
namespace {

// nlohmann::json keeps object keys in a std::map, which gives the byte order the
// catalog is rendered in.
using Json = nlohmann::json;

std::string render(const Json& value, int indent = -1) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// The built-in template, with both instruction fields holding the one instructions
// text, so that they cannot drift apart.
std::expected<Json, Error> model_template() {
  Json parsed;
  try {
    parsed = Json::parse(embedded::model_template());
  } catch (const Json::exception& e) {
    return std::unexpected(Error{Code::template_unreadable, {}, e.what()});
  }
  if (!parsed.is_object())
    return std::unexpected(Error{Code::template_not_object, {}, {}});
  std::string instructions(embedded::base_instructions());
  parsed["base_instructions"] = instructions;
  parsed["model_messages"]["instructions_template"] = std::move(instructions);
  return parsed;
}

// What every entry gets from the model, whatever the template holds.
void set_model_fields(Json& entry, const Json& slug, const Json& display_name,
                      const Json& description, const Json& priority, bool image_input) {
  entry["slug"] = slug;
  entry["display_name"] = display_name;
  entry["description"] = description;
  entry["priority"] = priority;
  entry["visibility"] = "list";
  entry["supported_in_api"] = true;
  entry["context_window"] = 1048576;
  entry["max_context_window"] = 1048576;
  entry["effective_context_window_percent"] = 95;
  entry["truncation_policy"] = Json{{"mode", "tokens"}, {"limit", 16384}};
  entry["input_modalities"] = image_input ? Json::array({"text", "image"}) : Json::array({"text"});
  for (const char* key : {"provider", "hidden", "displayName"})
    entry.erase(key);
}

// One entry rendered in its place in the catalog, cut where the four per-model
// values go. Every entry is mostly the same long text (the instructions twice), so
// rendering it once and splicing the values in keeps a catalog of hundreds of
// models cheap. The cut marks are strings with control characters, which render as
// escapes that no other value of the template renders to.
class EntryPattern {
 public:
  EntryPattern(const Json& model_template, bool image_input) {
    Json entry = model_template;
    set_model_fields(entry, marks[0], marks[1], marks[2], marks[3], image_input);
    Json catalog{{"models", Json::array({std::move(entry)})}};
    std::string text = render(catalog, 2);
    // The entry sits between `{"models": [` and `]}`, at the indent of its place.
    text = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    std::vector<std::pair<std::size_t, int>> cuts;
    for (int hole = 0; hole < 4; ++hole) {
      std::string rendered_mark = render(Json(marks[hole]));
      cuts.emplace_back(text.find(rendered_mark), hole);
      mark_size_[hole] = rendered_mark.size();
    }
    std::sort(cuts.begin(), cuts.end());
    std::size_t at = 0;
    for (const auto& [position, hole] : cuts) {
      pieces_.push_back(text.substr(at, position - at));
      holes_.push_back(hole);
      at = position + mark_size_[hole];
    }
    pieces_.push_back(text.substr(at));
  }

  void append(std::string& out, const std::string values[4]) const {
    for (std::size_t i = 0; i < holes_.size(); ++i) {
      out += pieces_[i];
      out += values[holes_[i]];
    }
    out += pieces_.back();
  }

  static constexpr std::string_view prefix = "{\n  \"models\": [\n    ";
  static constexpr std::string_view suffix = "\n  ]\n}";

 private:
  static inline const std::string marks[4] = {
      "\x01"
      "slug"
      "\x01",
      "\x01"
      "display_name"
      "\x01",
      "\x01"
      "description"
      "\x01",
      "\x01"
      "priority"
      "\x01"};
  std::vector<std::string> pieces_;
  std::vector<int> holes_;
  std::size_t mark_size_[4] = {};
};

}  // namespace

std::string catalog_path_text(const std::filesystem::path& home) {
  std::filesystem::path folder = home;
  if (!folder.native().starts_with('/')) {
    std::error_code error;
    std::filesystem::path current = std::filesystem::current_path(error);
    if (!error)
      folder = current / folder;
  }
  // The folder is resolved, not the file: the text is known before the file exists.
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(folder, error);
  return path_text((error ? folder : resolved) / catalog_file);
}

std::expected<std::string, Error> build_catalog(const std::vector<NormalizedModel>& models) {
  auto base = model_template();
  if (!base)
    return std::unexpected(base.error());
  if (models.empty())
    return render(Json{{"models", Json::array()}}, 2) + "\n";
  const EntryPattern text_only(*base, false);
  const EntryPattern with_images(*base, true);
  std::string out(EntryPattern::prefix);
  int priority = 1;
  for (const NormalizedModel& model : models) {
    if (priority > 1)
      out += ",\n    ";
    const std::string values[4] = {
        render(Json(model.slug)), render(Json(model.display_name)),
        render(Json(model.description ? *model.description : "Ostrel · " + model.display_name)),
        std::to_string(priority++)};
    (model.image_input ? with_images : text_only).append(out, values);
  }
  out += EntryPattern::suffix;
  out += '\n';
  return out;
}

std::expected<std::string, Error> write_catalog(const std::filesystem::path& home,
                                                const std::string& catalog) {
  if (auto written = fs::write_text(home / catalog_file, catalog); !written)
    return std::unexpected(from_fs(std::move(written.error())));
  // The earlier name is only ever removed; failing to remove it changes nothing.
  if (path_exists(home / legacy_catalog_file))
    ::unlink((home / legacy_catalog_file).c_str());
  return catalog_path_text(home);
}

std::optional<CatalogModels> read_catalog(std::string_view text) {
  auto catalog = json::parse_value(text);
  if (!catalog || !catalog->is_object())
    return std::nullopt;
  auto models = catalog->find("models");
  if (models == catalog->end() || !models->is_array())
    return std::nullopt;
  CatalogModels read;
  for (const auto& entry : *models) {
    ++read.entries;
    auto slug = entry.is_object() ? entry.find("slug") : entry.end();
    if (entry.is_object() && slug != entry.end() && slug->is_string())
      read.slugs.push_back(slug->get<std::string>());
  }
  return read;
}

}  // namespace ostrel::codex_config
