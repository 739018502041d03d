#include "codex_config/config_edit.h"

#include <algorithm>
#include <string_view>

#include "line_merge/line_diff.h"
#include "toml/messages.h"
#include "toml/value.h"

namespace ostrel::codex_config {
namespace {

const toml::Path root{};

// Every edit here addresses the root or a table just checked or made standard, and
// taking out a key that is not there is no refusal: none is refused, so its result
// is dropped.
void edit(std::expected<void, toml::Error> result) {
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
    edit(document.replace(row.table, row.key, value));
  }
}

// Puts the backup's value of `row` back, making its table first where the file no
// longer has it. A table the user turned into something else since stays theirs.
void put_back_original(toml::Document& document, const OwnedSetting& row,
                       const toml::Document& backup) {
  if (!row.table.empty() && document.kind(row.table) == toml::ItemKind::missing)
    edit(document.set_table(root, row.table.front()));
  if (!row.table.empty() && document.kind(row.table) != toml::ItemKind::standard_table)
    return;
  if (const std::optional<toml::Literal> original = backup.literal(row.path())) {
    edit(document.set(row.table, row.key, *original));
    return;
  }
  const std::optional<toml::Value> value = backup.get(row.path());
  const toml::Table* members = value ? value->get_if<toml::Table>() : nullptr;
  if (members == nullptr || backup.kind(row.path()) != toml::ItemKind::standard_table) {
    // An array of tables, say, comes back as an inline value.
    edit(document.set(row.table, row.key, *value));
    return;
  }
  edit(document.set_table(row.table, row.key));
  for (const toml::Member& member : *members)
    edit(document.set(row.path(), member.key, member.value));
}

// A `model_providers` or `features` table that was inline in the user's file and
// holds the same data again goes back to the user's inline text.
void reinline(toml::Document& document, const toml::Document& backup, const std::string& key) {
  const std::optional<toml::Literal> original = backup.literal({key});
  if (!original || original->value.type() != toml::Type::table ||
      document.kind({key}) != toml::ItemKind::standard_table)
    return;
  const std::optional<toml::Value> now = document.get({key});
  if (!now || !toml::same_data(*now, original->value))
    return;
  edit(document.remove(root, key));
  edit(document.set(root, key, *original));
}

// Takes our value of `row` out of `document`: the backup's value comes back in its
// place, or the key goes; a table of ours left empty goes with it.
void give_back(toml::Document& document, const OwnedSetting& row, const toml::Document* backup,
               OwnedValues rule, const OurValues& ours, const Clues& clues) {
  // Codex may have written our table inline; it is expanded to be taken apart, and
  // goes back inline below where the user had it so.
  if (!row.table.empty() && document.kind(row.table) == toml::ItemKind::inline_table &&
      document.get(row.path()))
    edit(document.expand_inline_table(root, row.table.front()));
  const bool in_table =
      row.table.empty() || document.kind(row.table) == toml::ItemKind::standard_table;
  const std::optional<toml::Value> now = in_table ? document.get(row.path()) : std::nullopt;
  const bool ours_now =
      now && (row.recognise(*now, clues) == Recognised::ours || *now == row.value(ours));
  if (!row.is_table() && rule == OwnedValues::give_back_while_ours && !ours_now)
    return;
  const std::optional<toml::Literal> original =
      backup != nullptr && !row.is_table() ? backup->literal(row.path()) : std::nullopt;
  if (now && original) {
    // In its place, with the comment lines above it.
    edit(document.set(row.table, row.key, *original));
  } else {
    if (now)
      edit(document.remove(row.table, row.key));
    if (backup != nullptr && backup->get(row.path()))
      put_back_original(document, row, *backup);
  }
  if (row.table.empty() || document.kind(row.table) != toml::ItemKind::standard_table ||
      !document.keys(row.table).empty())
    return;
  const std::optional<toml::Value> table_before =
      backup != nullptr ? backup->get(row.table) : std::nullopt;
  if (!table_before)
    edit(document.remove(root, row.table.front()));
  else if (table_before->type() != toml::Type::table)
    edit(document.set(root, row.table.front(), *table_before));
}

}  // namespace

std::expected<toml::Document, Error> parse_toml(std::string text) {
  auto document = toml::Document::parse(std::move(text));
  if (!document)
    return std::unexpected(Error{Code::config_unparsable, {}, toml::message(document.error())});
  return std::move(*document);
}

void write_owned_settings(toml::Document& document, const OurValues& ours,
                          std::span<const codex_process::InstalledCodex> found,
                          const toml::Document* backup) {
  const Clues clues{{std::string(ours.model)}};
  for (const OwnedSetting& row : owned_settings()) {
    if (row.read_by(found))
      write_setting(document, row, ours);
    else
      give_back(document, row, backup, OwnedValues::give_back_while_ours, ours, clues);
  }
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
      case Recognised::ambiguous:
        kept.push_back(row.name());
        break;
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
      edit(document.replace(row.table, row.key, *ours));
  }
}

std::string remove_our_part(toml::Document& document, const toml::Document* backup,
                            OwnedValues rule, const OurValues& ours) {
  const std::string before = document.render();
  const Clues clues{{std::string(ours.model)}};
  for (const OwnedSetting& row : owned_settings())
    give_back(document, row, backup, rule, ours, clues);
  if (backup != nullptr) {
    for (const char* key : {"model_providers", "features"})
      reinline(document, *backup, key);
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
