// A user's config.toml (any TOML), our settings written into it, then edits of the
// kinds Codex and users make while it is applied, and clear. On every input:
//   - what clear gives back (or its refusal) follows the key rule, checked here by
//     an oracle of its own over the leaves of the three documents;
//   - the line merge equals `git merge-file` wherever git merges without conflict.
//
// Input: one byte per edit (up to four, until a byte of 0xff): the low four bits name
// the edit, the high four its parameter; then the config text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "codex_config/clear_decision.h"
#include "codex_config/config_edit.h"
#include "codex_config/fingerprint.h"
#include "line_merge/line_diff.h"
#include "line_merge/three_way_merge.h"
#include "support/git_merge_file.h"

namespace {

using namespace ostrel;
using codex_config::OurValues;

const std::string api_key = "sk-fuzz";
const std::string base_url = "https://svc.example/api/codex/v1";
const std::string catalog_path = "/home/u/.codex/ostrel.models.json";
const OurValues ours{
    .base_url = base_url, .api_key = api_key, .catalog_path = catalog_path, .model = "svc-a"};

std::string appended(std::string text, std::string_view table) {
  if (!text.empty() && !text.ends_with('\n'))
    text += '\n';
  return text + "\n" + std::string(table);
}

// The file as a program that rewrites it whole would write it: top-level values
// first, then every table under its own header, sorted by name; comments and blank
// lines dropped, inline tables expanded.
void rewrite_table(const toml::Table& table, const std::string& path, std::string& out) {
  for (const toml::Member& member : table) {
    if (member.value.type() != toml::Type::table)
      out += toml::render_key(member.key) + " = " + toml::to_literal(member.value).text + "\n";
  }
  std::vector<const toml::Member*> tables;
  for (const toml::Member& member : table) {
    if (member.value.type() == toml::Type::table)
      tables.push_back(&member);
  }
  std::ranges::sort(tables, {}, &toml::Member::key);
  for (const toml::Member* member : tables) {
    const std::string name = (path.empty() ? "" : path + ".") + toml::render_key(member->key);
    out += "\n[" + name + "]\n";
    rewrite_table(*member->value.get_if<toml::Table>(), name, out);
  }
}

std::string with_line_after(const std::string& text, std::string_view after, std::string line) {
  const std::size_t at = text.find(std::string(after) + "\n");
  if (at == std::string::npos)
    return text;
  std::string out = text;
  out.insert(at + after.size() + 1, line + "\n");
  return out;
}

// The edit `code` names, made to `text`.
std::string edited(const std::string& text, std::uint8_t code) {
  const std::string n = std::to_string(code >> 4);
  auto document = toml::Document::parse(text);
  auto set_key = [&](const toml::Path& table, const std::string& key, toml::Value value) {
    if (!document || !document->set(table, key, value))
      return text;
    return document->render();
  };
  const std::vector<std::string_view> lines = line_merge::split_lines(text);
  const std::size_t at = lines.empty() ? 0 : (code >> 4) % lines.size();
  switch (code & 15) {
    case 0:
      return appended(text, "[projects.\"/home/u/p" + n + "\"]\ntrust_level = \"trusted\"\n");
    case 1:
      return appended(text, "[mcp_servers.s" + n + "]\ncommand = \"npx\"\n");
    case 2:
      return "# note " + n + "\n" + text;
    case 3:
      return set_key({}, "model", toml::Value::of_string("svc-" + n));
    case 4:
      return set_key({}, "model_provider", toml::Value::of_string("mine" + n));
    case 5: {  // a line of the file changed in place
      std::string out;
      for (std::size_t i = 0; i < lines.size(); ++i)
        out += i == at ? std::string("changed_" + n + " = 1\n") : std::string(lines[i]);
      return out;
    }
    case 6: {  // a line removed
      std::string out;
      for (std::size_t i = 0; i < lines.size(); ++i)
        out += i == at ? std::string() : std::string(lines[i]);
      return out;
    }
    case 7:
      return set_key({}, "approval_policy", toml::Value::of_string("never"));
    case 8: {  // a whole-file rewrite
      if (!document)
        return text;
      std::string out;
      rewrite_table(*document->get({})->get_if<toml::Table>(), "", out);
      return out;
    }
    case 9:  // a key added at the end of our provider table
      return with_line_after(text, "supports_websockets = false", "request_max_retries = " + n);
    case 10:  // a key added at the top of our provider table
      return with_line_after(text, "[model_providers.ostrel]", "stream_idle_timeout_ms = " + n);
    case 11:  // a feature flag added after ours
      return with_line_after(text, "skills = true", "web_search_request = true");
    case 12:  // a feature flag set through the document
      return set_key({"features"}, "flag" + n, toml::Value::of_bool(true));
    case 13: {  // an owned line deleted by hand
      const std::string line = "model_provider = \"ostrel\"\n";
      std::string out = text;
      if (const std::size_t found = out.find(line); found != std::string::npos)
        out.erase(found, line.size());
      return out;
    }
    case 14: {  // our features table rewritten inline
      if (!document)
        return text;
      auto features = document->get({"features"});
      if (!features || !document->remove({}, "features") ||
          !document->set({}, "features", *features))
        return text;
      return document->render();
    }
    default: {  // our provider table dropped, as the desktop app's rewrite does
      if (!document || !document->remove({"model_providers"}, "ostrel"))
        return text;
      return document->render();
    }
  }
}

// Leaves of a document's data by their key path; a table with no members is a leaf too.
using Leaves = std::map<std::vector<std::string>, std::string>;

void collect(const toml::Value& value, std::vector<std::string>& path, Leaves& out) {
  const toml::Table* table = value.get_if<toml::Table>();
  if (table == nullptr || (table->empty() && !path.empty())) {
    // Compared as TOML text: a value of nan is the same value, though not equal to itself.
    out[path] = toml::to_literal(value).text;
    return;
  }
  for (const toml::Member& member : *table) {
    path.push_back(member.key);
    collect(member.value, path, out);
    path.pop_back();
  }
}

Leaves leaves_of(const std::string& text) {
  Leaves out;
  auto document = toml::Document::parse(text);
  if (!document)
    std::abort();  // what clear gives back must be TOML
  std::vector<std::string> path;
  collect(*document->get({}), path, out);
  return out;
}

// Whether a leaf is where we write: an owned setting (with whatever the user had
// there, a table of theirs named `model` too), or inside our provider table.
bool owned(const std::vector<std::string>& path) {
  if (path.empty())
    return false;
  if (path[0] == "model_provider" || path[0] == "model_catalog_json" || path[0] == "model" ||
      path[0] == "preferred_auth_method")
    return true;
  return path.size() >= 2 && ((path[0] == "model_providers" && path[1] == "ostrel") ||
                              (path[0] == "features" && path[1] == "skills"));
}

// The tables we may make and leave empty, or take away once empty.
bool ours_to_make(const std::vector<std::string>& path) {
  return path.size() == 1 && (path[0] == "model_providers" || path[0] == "features");
}

void check(bool ok) {
  if (!ok)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> script;
  std::size_t i = 0;
  for (; i < size && i < 4 && data[i] != 0xff; ++i)
    script.push_back(data[i]);
  if (i < size && data[i] == 0xff)
    ++i;
  const std::string original(reinterpret_cast<const char*>(data) + i, size - i);
  auto user = toml::Document::parse(original);
  if (!user)
    return 0;
  // A `model_providers` or `features` that is not a table gives way to ours; what the
  // user gets back then is judged by the unit tests.
  for (const char* key : {"model_providers", "features"}) {
    if (auto value = user->get({key}); value && value->type() != toml::Type::table)
      return 0;
  }
  toml::Document applied = *user;
  // A Codex old enough to read every owned setting, so that all of them are written.
  const codex_process::InstalledCodex older{"cli", "codex", "0.1.0"};
  codex_config::write_owned_settings(applied, ours, {&older, 1}, nullptr);
  const std::string base = applied.render();
  std::string now = base;
  for (std::uint8_t code : script)
    now = edited(now, code);
  auto current = toml::Document::parse(now);
  if (!current)
    return 0;

  // The line merge alone, held against git's.
  {
    toml::Document since = *current;
    codex_config::restore_written_values(since, applied);
    const std::string theirs = since.render();
    const auto merged = line_merge::merge_three_way(base, original, theirs);
    if (merged) {
      auto git = ostrel::testing::git_merge_file(base, original, theirs);
      check(git.has_value());  // no git to hold the merge against
      check(!git->clean || *merged == git->text);
    }
  }

  // Clear as a whole, judged by the key rule.
  codex_config::BackupRecord state;
  state.applied = true;
  state.api_key = api_key;
  state.base_url = base_url;
  state.models = {{"svc-a", {}, {}, {}, {}}};
  state.config_backup = original;
  state.config_written = {{codex_config::sha256_hex(base), base}};
  const auto given_back = codex_config::config_given_back(now, state);
  if (!given_back)
    return 0;  // a refusal writes nothing
  const Leaves result = leaves_of(given_back->value_or(""));
  const Leaves was = leaves_of(now);
  const Leaves backup = leaves_of(original);
  Leaves expected;
  for (const auto& [path, value] : was) {
    if (!owned(path) && !ours_to_make(path))
      expected[path] = value;
  }
  for (const auto& [path, value] : backup) {
    if (owned(path))
      expected[path] = value;
  }
  Leaves got;
  for (const auto& [path, value] : result) {
    if (!ours_to_make(path))
      got[path] = value;
  }
  check(got == expected);
  return 0;
}
