// A user's config.toml (any TOML), our settings written into it, then edits of the
// kinds Codex and users make while it is applied; clear's merge must equal
// `git merge-file` wherever git merges without conflict, and a conflict's fallback
// must keep every top-level value that is not ours.
//
// Input: one byte per edit (up to four, until a byte of 0xff), then the config text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "codex_config/config_edit.h"
#include "line_merge/line_diff.h"
#include "line_merge/three_way_merge.h"
#include "support/git_merge_file.h"

namespace {

using namespace ostrel;
using codex_config::OurValues;

const OurValues ours{.base_url = "https://svc.example/api/codex/v1",
                     .api_key = "sk-fuzz",
                     .catalog_path = "/home/u/.codex/ostrel.models.json",
                     .model = "svc-a"};

std::string appended(std::string text, std::string_view table) {
  if (!text.empty() && !text.ends_with('\n'))
    text += '\n';
  return text + "\n" + std::string(table);
}

// The edit `code` names, made to `text`.
std::string edited(const std::string& text, std::uint8_t code) {
  const std::string n = std::to_string(code >> 3);
  auto set_key = [&](const char* key, std::string value) {
    auto document = toml::Document::parse(text);
    if (!document || !document->set({}, key, toml::Value::of_string(std::move(value))))
      return text;
    return document->render();
  };
  const std::vector<std::string_view> lines = line_merge::split_lines(text);
  const std::size_t at = lines.empty() ? 0 : (code >> 3) % lines.size();
  switch (code & 7) {
    case 0:
      return appended(text, "[projects.\"/home/u/p" + n + "\"]\ntrust_level = \"trusted\"\n");
    case 1:
      return appended(text, "[mcp_servers.s" + n + "]\ncommand = \"npx\"\n");
    case 2:
      return "# note " + n + "\n" + text;
    case 3:
      return set_key("model", "svc-" + n);
    case 4:
      return set_key("model_provider", "mine" + n);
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
    default:
      return set_key("approval_policy", "never");
  }
}

bool is_ours(const std::string& key) {
  for (const codex_config::OwnedSetting& row : codex_config::owned_settings()) {
    if (row.table.empty() ? row.key == key : row.table.front() == key)
      return true;
  }
  return false;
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
  toml::Document applied = *user;
  codex_config::write_owned_settings(applied, ours);
  const std::string base = applied.render();
  std::string now = base;
  for (std::uint8_t code : script)
    now = edited(now, code);
  auto current = toml::Document::parse(now);
  if (!current)
    return 0;
  toml::Document since = *current;
  codex_config::restore_written_values(since, applied);
  const std::string theirs = since.render();

  const auto merged = line_merge::merge_three_way(base, original, theirs);
  if (merged) {
    auto git = ostrel::testing::git_merge_file(base, original, theirs);
    if (!git)
      std::abort();  // no git to hold the merge against
    if (git->clean && *merged != git->text)
      std::abort();
    if (toml::Document::parse(*merged))
      return 0;
  }
  // A conflict, or lines that clash as TOML once merged: clear takes our part out.
  const std::string rest =
      codex_config::remove_our_part(*current, &*user, codex_config::OwnedValues::give_back, ours);
  auto left = toml::Document::parse(rest);
  if (!left)
    std::abort();
  // Compared as TOML text: a value of nan is the same value, though not equal to itself.
  auto text_of = [](const std::optional<toml::Value>& value) {
    return value ? toml::to_literal(*value).text : std::string("(none)");
  };
  for (const std::string& key : current->keys({})) {
    if (!is_ours(key) && text_of(left->get({key})) != text_of(current->get({key})))
      std::abort();
  }
  return 0;
}
