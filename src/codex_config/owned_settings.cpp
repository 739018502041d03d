/*
 * Holds the table of config.toml settings this program owns, each row pairing a function that
 * makes the value to write with one that judges a value found there. The judging functions see
 * only that value and the clues, so a value the user could equally have chosen comes back as
 * ambiguous. Callers walk the rows through owned_settings() or pick one with owned_setting() or
 * our_provider().
 */
#include "codex_config/owned_settings.h"

#include <algorithm>
#include <array>

#include "codex_config/catalog_pointer.h"

namespace ostrel::codex_config {
namespace {

using toml::Value;

// Null when the value is not a string, so the rows below judge a number or a table as not ours.
const std::string* text_of(const Value& value) {
  return value.get_if<std::string>();
}

Recognised when(bool ours) {
  return ours ? Recognised::ours : Recognised::not_ours;
}

// Keep the count equal to the number of rows: a higher one would add empty rows with null function
// pointers.
const std::array<OwnedSetting, 6> rows{{
    {{},
     "model_provider",
     [](const OurValues&) { return Value::of_string(provider_id); },
     [](const Value& found, const Clues&) {
       const std::string* text = text_of(found);
       return when(text != nullptr && *text == provider_id);
     },
     std::nullopt},
    {{},
     "model_catalog_json",
     [](const OurValues& ours) { return Value::of_string(std::string(ours.catalog_path)); },
     [](const Value& found, const Clues&) {
       const std::string* text = text_of(found);
       return when(text != nullptr && is_our_catalog_path(*text));
     },
     std::nullopt},
    {{},
     "model",
     [](const OurValues& ours) { return Value::of_string(std::string(ours.model)); },
     [](const Value& found, const Clues& clues) {
       const std::string* text = text_of(found);
       if (text == nullptr)
         return Recognised::not_ours;
       // Without slugs there is nothing to compare with, so any string may be ours. With slugs "a"
       // and "b", a found "b" is ours and "c" is not.
       if (clues.our_models.empty())
         return Recognised::ambiguous;
       return when(std::ranges::find(clues.our_models, *text) != clues.our_models.end());
     },
     std::nullopt},
    {{},
     "preferred_auth_method",
     [](const OurValues&) { return Value::of_string(api_key_auth); },
     [](const Value& found, const Clues&) {
       const std::string* text = text_of(found);
       return text != nullptr && *text == api_key_auth ? Recognised::ambiguous
                                                       : Recognised::not_ours;
     },
     // Codex reads it from 0.23.0 to 0.34.0; 0.36.0 ignores it (openai/codex #3189,
     // "Simplify auth flow", in the 0.36.0 release notes; there was no 0.35.0).
     codex_process::CodexVersion{0, 36, 0}},
    {{"model_providers"},
     provider_id,
     [](const OurValues& ours) {
       // Keys in this order: the image script finds `base_url` by its line.
       return Value::of_table({
           {"name", Value::of_string(provider_id)},
           {"base_url", Value::of_string(std::string(ours.base_url))},
           {"wire_api", Value::of_string("responses")},
           {"experimental_bearer_token", Value::of_string(std::string(ours.api_key))},
           {"requires_openai_auth", Value::of_bool(false)},
           {"supports_websockets", Value::of_bool(false)},
       });
     },
     [](const Value&, const Clues&) { return Recognised::ours; },
     std::nullopt},
    {{"features"},
     "skills",
     [](const OurValues&) { return Value::of_bool(true); },
     [](const Value& found, const Clues&) {
       // A user turning skills on writes the same true, so the value alone cannot tell whose it
       // is.
       return found == Value::of_bool(true) ? Recognised::ambiguous : Recognised::not_ours;
     },
     // Skills are always on from 0.80.0 (openai/codex #8850, "drop useless feature
     // flags", in the 0.80.0 release notes); 0.79.0 still reads the switch.
     codex_process::CodexVersion{0, 80, 0}},
}};

}  // namespace

toml::Path OwnedSetting::path() const {
  toml::Path path = table;
  path.push_back(key);
  return path;
}

// One older Codex is enough. For unread_since 0.80.0, finding 0.79.0 and 0.80.0 gives true, while
// 0.80.0 alone gives false because the comparison is strict. An empty list gives false too, except
// for a row without unread_since.
bool OwnedSetting::read_by(std::span<const codex_process::InstalledCodex> found) const {
  if (!unread_since)
    return true;
  return std::ranges::any_of(found, [&](const codex_process::InstalledCodex& codex) {
    const auto version = codex_process::parse_codex_version(codex.version);
    return version && *version < *unread_since;
  });
}

std::string OwnedSetting::name() const {
  std::string name;
  for (const std::string& part : path())
    name += (name.empty() ? "" : ".") + part;
  return name;
}

// Asks the row's own value function, so no separate flag can disagree with it. Empty OurValues
// will do, because they change the contents of a value but not its type.
bool OwnedSetting::is_table() const {
  return value(OurValues{}).type() == toml::Type::table;
}

std::span<const OwnedSetting> owned_settings() {
  return rows;
}

// The key must belong to a top-level row, since the search result is dereferenced without a check;
// "skills" does not qualify, as it sits under "features".
const OwnedSetting& owned_setting(std::string_view key) {
  return *std::ranges::find_if(
      rows, [&](const OwnedSetting& row) { return row.table.empty() && row.key == key; });
}

// Finds the row by its kind, so only one row may hold a table: a second one placed earlier would
// be returned instead.
const OwnedSetting& our_provider() {
  return *std::ranges::find_if(rows, &OwnedSetting::is_table);
}

}  // namespace ostrel::codex_config
