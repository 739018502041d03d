// libFuzzer target for the TOML document: no input may crash it or trip a
// sanitizer, every accepted document renders back byte for byte, the
// configuration manager's edits leave a document that parses again and holds
// our keys, and edits of any standard table (and turning inline tables into
// standard ones) leave a document that parses again to the same data. Documents
// compared by their values' text agree with their decoded data.
#include "codex_config/config_edit.h"
#include "toml/document.h"
#include "toml/messages.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using ostrel::toml::Array;
using ostrel::toml::Document;
using ostrel::toml::ItemKind;
using ostrel::toml::Path;
using ostrel::toml::Table;
using ostrel::toml::Value;

// Enough to reach into a few levels of tables without making each run slow.
constexpr std::size_t max_tables = 32;
constexpr std::size_t max_keys_per_table = 16;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "toml fuzz: %s\n", what);
    std::abort();
  }
}

// Equal as TOML data: tables in any key order, any NaN equal to any NaN.
bool same(const Value& a, const Value& b) {
  if (a.type() != b.type()) {
    return false;
  }
  if (const double* x = a.get_if<double>()) {
    const double y = *b.get_if<double>();
    return (*x != *x && y != y) || *x == y;
  }
  if (const Array* items = a.get_if<Array>()) {
    const Array& others = *b.get_if<Array>();
    if (items->size() != others.size()) {
      return false;
    }
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (!same((*items)[i], others[i])) {
        return false;
      }
    }
    return true;
  }
  if (const Table* members = a.get_if<Table>()) {
    if (members->size() != b.get_if<Table>()->size()) {
      return false;
    }
    for (const auto& member : *members) {
      const Value* other = b.find(member.key);
      if (other == nullptr || !same(member.value, *other)) {
        return false;
      }
    }
    return true;
  }
  return a == b;
}

// The edited document's text parses again to the data of its tree.
Document reparse(const Document& doc, const char* what) {
  auto again = Document::parse(doc.render());
  if (!again) {
    std::fprintf(stderr, "toml fuzz: %s rejected: %s\n", what,
                 ostrel::toml::message(again.error()).c_str());
    std::abort();
  }
  check(same(*again->get({}), *doc.get({})), what);
  check(again->same_data_except(doc, {}) && doc.same_data_except(*again, {}),
        "the same data compared by text differs");
  return std::move(*again);
}

// A Codex old enough to read every owned setting, so that all of them are written.
const ostrel::codex_process::InstalledCodex older_codex{"cli", "codex", "0.1.0"};

// What the configuration manager does to a user's config.toml: apply, then
// take our provider out again.
void check_configuration_edits(Document doc) {
  namespace config = ostrel::codex_config;
  const std::string base_url = "http://127.0.0.1:8080/v1";
  const Document original = doc;

  config::write_owned_settings(doc,
                               {.base_url = base_url,
                                .api_key = "sk-\"key\"\\",
                                .catalog_path = "C:\\Users\\o \"q\"\\ostrel.models.json",
                                .model = "m-1"},
                               {&older_codex, 1}, nullptr);
  Document applied = reparse(doc, "configured document differs from its text");
  check(applied.get({"model_provider"}) == Value::of_string(config::provider_id),
        "model_provider is not ours after applying");
  check(applied.get({"model_providers", config::provider_id, "base_url"}) ==
            Value::of_string(base_url),
        "our provider's base_url is missing after applying");
  check(applied.get({"features", "skills"}) == Value::of_bool(true),
        "features.skills is not true after applying");

  // Clear of a file that changed since: our part out, the user's values back.
  Document undone = applied;
  auto parsed = Document::parse(config::remove_our_part(
      undone, &original, config::OwnedValues::give_back,
      {.base_url = base_url, .api_key = "", .catalog_path = "", .model = "m-1"}));
  check(parsed.has_value(), "the document without our part does not parse");
  const Document& restored = *parsed;
  check(restored.kind({"model_providers", config::provider_id}) == ItemKind::missing,
        "our provider is still there after taking our part out");
  for (const char* key :
       {"model_provider", "model_catalog_json", "model", "preferred_auth_method"}) {
    auto before = original.get({key});
    auto after = restored.get({key});
    check(before.has_value() == after.has_value() && (!before || same(*before, *after)),
          "a top-level key did not come back after taking our part out");
  }

  (void)config::remove_recognisable(doc, {});
  Document removed = reparse(doc, "document without our provider differs from its text");
  check(removed.kind({"model_providers", config::provider_id}) == ItemKind::missing,
        "our provider is still there after removing it");
}

// An edit of a standard table is taken; one of anything else is refused and
// changes nothing.
template <typename Edit>
void edit(Document& doc, const Path& table, Edit&& change) {
  const bool standard = doc.kind(table) == ItemKind::standard_table;
  const std::string before = standard ? std::string() : doc.render();
  const std::expected<void, ostrel::toml::Error> result = change();
  if (standard) {
    check(result.has_value(), "an edit of a standard table was refused");
  } else {
    check(!result && result.error().code == ostrel::toml::Code::no_table && doc.render() == before,
          "an edit of what is not a standard table was taken");
  }
}

// The standard tables under `table` (itself included), parents first.
void collect_tables(const Document& doc, const Path& table, std::vector<Path>& out) {
  out.push_back(table);
  for (const std::string& key : doc.keys(table)) {
    if (out.size() >= max_tables) {
      return;
    }
    Path child = table;
    child.push_back(key);
    if (doc.kind(child) == ItemKind::standard_table) {
      collect_tables(doc, child, out);
    }
  }
}

// Every key of a bounded number of tables edited one way or another, deepest
// tables first so that their parents' edits come after.
void check_mixed_edits(Document& doc) {
  const Document before = doc;
  std::vector<Path> tables;
  collect_tables(doc, {}, tables);
  int n = 0;
  for (auto table = tables.rbegin(); table != tables.rend(); ++table) {
    std::vector<std::string> keys = doc.keys(*table);
    if (keys.size() > max_keys_per_table) {
      keys.resize(max_keys_per_table);
    }
    for (const std::string& key : keys) {
      Path path = *table;
      path.push_back(key);
      switch (n++ % 4) {
        case 0:
          // Every other one with fresh decor, as apply replaces a value.
          edit(doc, *table, [&] {
            return n % 8 == 1 ? doc.replace(*table, key, Value::of_string("v\"\n"))
                              : doc.set(*table, key, Value::of_string("v\"\n"));
          });
          break;
        case 1:
          edit(doc, *table, [&] { return doc.remove(*table, key); });
          break;
        case 2:
          edit(doc, *table, [&] { return doc.set_table(*table, key); });
          break;
        default:
          if (doc.kind(path) == ItemKind::inline_table) {
            const Value before = *doc.get(path);
            check(doc.expand_inline_table(*table, key).has_value(),
                  "an inline table was not expanded");
            check(same(*doc.get(path), before), "an expanded inline table holds other data");
          }
          edit(doc, path, [&] { return doc.set(path, "fuzz", Value::of_integer(n)); });
          edit(doc, path, [&] { return doc.set_table(path, "fuzz_table"); });
      }
    }
  }
  check(doc.same_data_except(before, {}) == ostrel::toml::same_data(*doc.get({}), *before.get({})),
        "data compared by text and decoded disagree");
  edit(doc, {}, [&] { return doc.set({}, "fuzz_key", Value::of_bool(true)); });
  edit(doc, {}, [&] { return doc.set_table({}, "fuzz_table"); });
  edit(doc, {"fuzz_table"}, [&] { return doc.set({"fuzz_table"}, "k", Value::of_float(1.5)); });
  reparse(doc, "edited document reads back different data");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  (void)ostrel::toml::parse_value(input);

  auto doc = Document::parse(input);
  if (!doc) {
    check(!doc.error().subject.empty(), "error without a position");
    return 0;
  }
  check(doc->render() == input, "render differs from the input");
  check_configuration_edits(*doc);
  check_mixed_edits(*doc);
  return 0;
}
