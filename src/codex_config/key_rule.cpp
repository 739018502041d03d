/*
 * Checks an edited config.toml by its data, apart from how its text was produced. The constructor
 * copies the top-level keys that owned settings live under and works out what they are to hold
 * once our part is out; kept_by then compares a result with that, and with the current document
 * for everything else. data_given_back follows the same decisions as give_back in config_edit.cpp,
 * so a change to one needs the matching change in the other.
 */
#include "codex_config/key_rule.h"

#include <algorithm>
#include <utility>

namespace ostrel::codex_config {
namespace {

using toml::Member;
using toml::Table;
using toml::Value;

// Points into the table itself: adding or erasing members can invalidate it, so look it up again
// afterwards.
Value* member(Table& table, std::string_view key) {
  auto found = std::ranges::find(table, key, &Member::key);
  return found == table.end() ? nullptr : &found->value;
}

void put(Table& table, std::string_view key, const Value& value) {
  if (Value* there = member(table, key))
    *there = value;
  else
    table.push_back(Member{std::string(key), value});
}

void erase_member(Table& table, std::string_view key) {
  std::erase_if(table, [&](const Member& m) { return m.key == key; });
}

std::optional<Value> lookup(const toml::Document* backup, const toml::Path& path) {
  return backup != nullptr ? backup->get(path) : std::nullopt;
}

// The data `current` (a root table) is to hold once our part is out. Only its
// members at the top-level keys of owned settings are read or changed.
Value data_given_back(Value current, const toml::Document* backup, OwnedValues rule,
                      const OurValues& ours) {
  Value out = std::move(current);
  Table& root = *out.get_if<Table>();
  const Clues clues{{std::string(ours.model)}};
  for (const OwnedSetting& row : owned_settings()) {
    Table* parent = &root;
    if (!row.table.empty()) {
      Value* table = member(root, row.table.front());
      // Null both when the table is missing and when its key now holds another type; the steps
      // below tell the two apart.
      parent = table != nullptr ? table->get_if<Table>() : nullptr;
    }
    const Value* now = parent != nullptr ? member(*parent, row.key) : nullptr;
    const std::optional<Value> original = lookup(backup, row.path());
    const bool ours_now = now != nullptr && (row.recognise(*now, clues) == Recognised::ours ||
                                             *now == row.value(ours));
    // Under this rule a single value changed since our write stays as it is, for example a `model`
    // that is neither recognised nor equal to ours. Rows that are whole tables go on regardless.
    if (!row.is_table() && rule == OwnedValues::give_back_while_ours && !ours_now)
      continue;
    if (original) {
      if (parent == nullptr && member(root, row.table.front()) == nullptr) {
        put(root, row.table.front(), Value::of_table({}));
        parent = member(root, row.table.front())->get_if<Table>();
      }
      // A table the user turned into something else since keeps the user's change.
      if (parent != nullptr)
        put(*parent, row.key, *original);
    } else if (now != nullptr) {
      erase_member(*parent, row.key);
    }
    // A table left empty goes when the backup had no such key, and gives way to the backup's value
    // when that was no table. Where the backup had a table, the empty one stays.
    if (!row.table.empty() && parent != nullptr && parent->empty()) {
      const std::optional<Value> before = lookup(backup, row.table);
      if (!before)
        erase_member(root, row.table.front());
      else if (before->type() != toml::Type::table)
        put(root, row.table.front(), *before);
    }
  }
  return out;
}

}  // namespace

KeyRule::KeyRule(const toml::Document& current, const toml::Document* backup, OwnedValues rule,
                 const OurValues& ours)
    : current_(current) {
  for (const OwnedSetting& row : owned_settings()) {
    // A row inside a table stands for the whole top-level table, so rows that share one table add
    // its key once.
    const std::string& key = row.table.empty() ? row.key : row.table.front();
    if (std::ranges::find(owned_keys_, key) == owned_keys_.end())
      owned_keys_.push_back(key);
  }
  Table owned;
  for (const std::string& key : owned_keys_) {
    if (std::optional<Value> now = current.get({key}))
      owned.push_back(Member{key, std::move(*now)});
  }
  expected_ = data_given_back(Value::of_table(std::move(owned)), backup, rule, ours);
}

bool KeyRule::kept_by(const toml::Document& result) const {
  if (!current_.same_data_except(result, owned_keys_))
    return false;
  return std::ranges::all_of(owned_keys_, [&](const std::string& key) {
    const Value* wanted = expected_.find(key);
    const std::optional<Value> found = result.get({key});
    // A key expected to be gone must be absent, as an empty table in its place would not do; any
    // other must be there with the same data.
    return wanted == nullptr ? !found : found && toml::same_data(*found, *wanted);
  });
}

}  // namespace ostrel::codex_config
