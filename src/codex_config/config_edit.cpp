#include "codex_config/config_edit.h"

#include <algorithm>
#include <string_view>

#include "line_merge/line_diff.h"

namespace ostrel::codex_config {
namespace {

const toml::Path root{};

// Every edit here addresses the root or a table just checked or made standard, and
// taking out a key that is not there is no refusal: none is refused, so its result
// is dropped.
void edit(std::expected<void, std::string> result) {
  (void)result;
}

// An inline table of the user's becomes a standard one with the same members, so that
// every provider and switch the user had is still defined beside ours; any other
// value gives way to a new, empty table.
void ensure_standard_table(toml::Document& document, const std::string& key) {
  if (document.kind({key}) == toml::ItemKind::inline_table)
    edit(document.expand_inline_table(root, key));
  if (document.kind({key}) != toml::ItemKind::standard_table)
    edit(document.set_table(root, key));
}

bool is_blank_line(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The longest run of blank lines in `text`, and whether it starts and ends with one.
struct BlankLines {
  std::size_t longest = 0;
  bool leading = false, trailing = false;
};

BlankLines blank_lines_of(std::string_view text) {
  BlankLines found;
  std::size_t run = 0;
  const std::vector<std::string_view> lines = line_merge::split_lines(text);
  for (std::string_view line : lines) {
    run = is_blank_line(line) ? run + 1 : 0;
    found.longest = std::max(found.longest, run);
  }
  found.leading = !lines.empty() && is_blank_line(lines.front());
  found.trailing = !lines.empty() && is_blank_line(lines.back());
  return found;
}

// Removing our lines leaves the blank lines that set them apart; no run of blank
// lines may be longer than the user's texts have, nor stand at either end where they
// had none.
std::string tidy_blank_lines(std::string_view text, const BlankLines& allowed) {
  std::vector<std::string_view> lines = line_merge::split_lines(text);
  std::vector<std::string_view> kept;
  std::size_t run = 0;
  bool content = false;
  for (std::string_view line : lines) {
    run = is_blank_line(line) ? run + 1 : 0;
    content = content || run == 0;
    if (run > allowed.longest || (!content && !allowed.leading))
      continue;
    kept.push_back(line);
  }
  while (!allowed.trailing && !kept.empty() && is_blank_line(kept.back()))
    kept.pop_back();
  std::string out;
  for (std::string_view line : kept)
    out.append(line);
  return out;
}

void write_setting(toml::Document& document, const OwnedSetting& row, const OurValues& ours) {
  if (!row.table.empty())
    ensure_standard_table(document, row.table.front());
  const toml::Value value = row.value(ours);
  if (const toml::Table* members = value.get_if<toml::Table>()) {
    edit(document.set_table(row.table, row.key));
    for (const toml::Member& member : *members)
      edit(document.set(row.path(), member.key, member.value));
  } else {
    edit(document.set(row.table, row.key, value));
  }
}

}  // namespace

std::expected<toml::Document, std::string> parse_toml(std::string text) {
  auto document = toml::Document::parse(std::move(text));
  if (!document)
    return std::unexpected("解析 config.toml 失败: " + document.error());
  return document;
}

void write_owned_settings(toml::Document& document, const OurValues& ours) {
  for (const OwnedSetting& row : owned_settings())
    write_setting(document, row, ours);
}

std::vector<std::string> remove_recognisable(toml::Document& document, const Clues& clues) {
  std::vector<std::string> kept;
  for (const OwnedSetting& row : owned_settings()) {
    if (!row.table.empty() && document.kind(row.table) != toml::ItemKind::standard_table)
      continue;
    const std::optional<toml::Value> found = document.get(row.path());
    if (!found)
      continue;
    switch (row.recognise(*found, clues)) {
      case Recognised::ours:
        edit(document.remove(row.table, row.key));
        break;
      case Recognised::ambiguous: {
        std::string name;
        for (const std::string& part : row.path())
          name += (name.empty() ? "" : ".") + part;
        kept.push_back(name);
        break;
      }
      case Recognised::not_ours:
        break;
    }
  }
  return kept;
}

void restore_written_values(toml::Document& document, const toml::Document& written) {
  for (const OwnedSetting& row : owned_settings()) {
    if (row.is_table() ||
        (!row.table.empty() && document.kind(row.table) != toml::ItemKind::standard_table))
      continue;
    const std::optional<toml::Literal> ours = written.literal(row.path());
    const std::optional<toml::Literal> now = document.literal(row.path());
    if (ours && now && now->text != ours->text)
      edit(document.set(row.table, row.key, *ours));
  }
}

std::string remove_our_part(toml::Document& document, const toml::Document* backup,
                            OwnedValues rule, const OurValues& ours) {
  const std::string before = document.render();
  auto in_backup = [&](const toml::Path& path) {
    return backup != nullptr && backup->get(path).has_value();
  };
  const Clues clues{{std::string(ours.model)}};
  for (const OwnedSetting& row : owned_settings()) {
    if (!row.table.empty() && document.kind(row.table) != toml::ItemKind::standard_table)
      continue;
    const std::optional<toml::Value> now = document.get(row.path());
    if (!now)
      continue;
    const bool still_ours =
        row.recognise(*now, clues) == Recognised::ours || *now == row.value(ours);
    if (row.is_table()) {
      edit(document.remove(row.table, row.key));
    } else if (rule == OwnedValues::give_back || still_ours) {
      const std::optional<toml::Literal> original =
          backup != nullptr ? backup->literal(row.path()) : std::nullopt;
      if (original) {
        edit(document.set(row.table, row.key, *original));
      } else if (const auto value = backup != nullptr ? backup->get(row.path()) : std::nullopt) {
        // A table of the user's (`[features.skills]`, say) comes back as an inline one.
        edit(document.set(row.table, row.key, *value));
      } else {
        edit(document.remove(row.table, row.key));
      }
    }
    if (!row.table.empty() && document.keys(row.table).empty() && !in_backup(row.table))
      edit(document.remove(root, row.table.front()));
  }
  BlankLines allowed = blank_lines_of(before);
  if (backup != nullptr) {
    const BlankLines original = blank_lines_of(backup->render());
    allowed.longest = std::max(allowed.longest, original.longest);
    allowed.leading = allowed.leading || original.leading;
    allowed.trailing = allowed.trailing || original.trailing;
  }
  return tidy_blank_lines(document.render(), allowed);
}

std::optional<std::string> current_model_provider(const toml::Document& document) {
  auto value = document.get({"model_provider"});
  const std::string* text = value ? value->get_if<std::string>() : nullptr;
  if (text == nullptr)
    return std::nullopt;
  return *text;
}

}  // namespace ostrel::codex_config
