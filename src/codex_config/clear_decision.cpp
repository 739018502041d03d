#include "codex_config/clear_decision.h"

#include <algorithm>
#include <utility>

#include "codex_config/auth.h"
#include "codex_config/catalog.h"
#include "codex_config/config_edit.h"
#include "codex_config/fingerprint.h"
#include "codex_config/key_rule.h"
#include "codex_config/models.h"
#include "line_merge/line_diff.h"
#include "line_merge/three_way_merge.h"
#include "text/unicode.h"

namespace ostrel::codex_config {
namespace {

using Text = std::optional<std::string>;

// Whether the file is exactly one that the state says we wrote.
bool unchanged_since_written(const std::string& current, const std::vector<Written>& written) {
  return std::ranges::find(written, sha256_hex(current), &Written::hash) != written.end();
}

// Of the texts we may have written last (two while an apply is under way), the one
// the file now differs least from: the base of what happened since.
const std::string& closest_written(const std::vector<const std::string*>& texts,
                                   std::string_view now) {
  if (texts.size() == 1)
    return *texts.front();
  const std::vector<std::string_view> current = line_merge::split_lines(now);
  const std::string* best = texts.back();
  std::size_t fewest = static_cast<std::size_t>(-1);
  for (const std::string* each : texts) {
    const std::string& text = *each;
    std::size_t changed = 0;
    for (const line_merge::Hunk& hunk :
         line_merge::diff_lines(line_merge::split_lines(text), current))
      changed += (hunk.base_end - hunk.base_begin) + (hunk.other_end - hunk.other_begin);
    if (changed < fewest) {
      fewest = changed;
      best = &text;
    }
  }
  return *best;
}

std::string without_leading_blank_lines(std::string text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos || text.find_first_not_of(" \t\r", start) < end)
      break;
    start = end + 1;
  }
  return text.substr(start);
}

// Whether every owned single value in the document is still the one we wrote.
bool holds_ours(const toml::Document& document, const OurValues& ours) {
  const Clues clues{{std::string(ours.model)}};
  for (const OwnedSetting& row : owned_settings()) {
    if (row.is_table())
      continue;
    const std::optional<toml::Literal> now = document.literal(row.path());
    if (!now)
      continue;
    const bool written =
        row.recognise(now->value, clues) == Recognised::ours || now->value == row.value(ours);
    if (!written || now->text != toml::to_literal(now->value).text)
      return false;
  }
  return true;
}

// The model slugs of our catalog's text.
Clues clues_of(const Text& catalog_text) {
  Clues clues;
  if (!catalog_text)
    return clues;
  if (auto catalog = read_catalog(*catalog_text))
    clues.our_models = std::move(catalog->slugs);
  return clues;
}

// Without a record of what we wrote: only what is recognisably ours comes out of
// config.toml (our catalog's models count as ours), and our key comes out of
// auth.json where it is our provider's token.
std::expected<void, Error> strip_without_record(const HomeSnapshot& home, ClearPlan& plan) {
  const Text& config = home.config.bytes;
  if (!config || text::is_blank(*config))
    return {};
  auto document = parse_toml(*config);
  if (!document)
    return std::unexpected(document.error());
  std::optional<std::string> token;
  if (auto provider = document->get(our_provider().path())) {
    const toml::Value* found = provider->find("experimental_bearer_token");
    if (found != nullptr && found->get_if<std::string>() != nullptr)
      token = *found->get_if<std::string>();
  }
  plan.kept = remove_recognisable(*document, clues_of(home.catalog));
  plan.config = document->render();
  if (token && home.auth.bytes)
    plan.auth = auth_without_ours(*home.auth.bytes, std::nullopt, {*token});
  plan.found_ours = plan.config != config || plan.auth != home.auth.bytes;
  return {};
}

}  // namespace

std::expected<Text, Error> config_given_back(const Text& current, const BackupRecord& state) {
  if (!current || unchanged_since_written(*current, state.config_written))
    return state.config_backup;
  if (text::is_blank(*current))
    return current;
  auto document = parse_toml(*current);
  if (!document)
    return std::unexpected(document.error());
  // Parsed where it is read, and not held between: a large backup is held once.
  auto parsed_backup = [&]() -> std::optional<toml::Document> {
    if (!state.config_backup)
      return std::nullopt;
    auto parsed = toml::Document::parse(*state.config_backup);
    return parsed ? std::optional(std::move(*parsed)) : std::nullopt;
  };
  std::vector<const std::string*> written_texts;
  for (const Written& written : state.config_written) {
    if (written.text)
      written_texts.push_back(&*written.text);
  }
  const bool recorded = !written_texts.empty();
  const OwnedValues rule = recorded ? OwnedValues::give_back : OwnedValues::give_back_while_ours;
  const std::vector<NormalizedModel> models = normalize_models(state.models);
  const std::string model = models.empty() ? fallback_model : models.front().slug;
  const OurValues ours{
      .base_url = state.base_url, .api_key = state.api_key, .catalog_path = {}, .model = model};

  const KeyRule key_rule = [&] {
    const std::optional<toml::Document> backup = parsed_backup();
    return KeyRule(*document, backup ? &*backup : nullptr, rule, ours);
  }();
  auto keeps_every_key = [&](const std::string& text) {
    auto parsed = toml::Document::parse(text);
    return parsed && key_rule.kept_by(*parsed);
  };

  if (recorded) {
    const std::string& base = closest_written(written_texts, *current);
    // Each owned value changed since goes back to what we wrote, so that the merge
    // gives the user's value back there. Most files hold ours unchanged: a large one is
    // then neither copied nor is what we wrote parsed again.
    std::optional<std::string> since;
    if (!holds_ours(*document, ours)) {
      if (auto written = toml::Document::parse(base)) {
        toml::Document restored = *document;
        restore_written_values(restored, *written);
        since = restored.render();
      }
    }
    {
      auto merged = line_merge::merge_three_way(base, state.config_backup.value_or(""),
                                                since ? *since : *current);
      if (merged && keeps_every_key(*merged)) {
        if (state.config_backup)
          return merged;
        if (text::is_blank(*merged))
          return Text{};
        return without_leading_blank_lines(std::move(*merged));
      }
    }
  }
  // The rule judges against the file as it is now: our part comes out of a copy.
  toml::Document edited = *document;
  const std::optional<toml::Document> backup = parsed_backup();
  std::string rest = remove_our_part(edited, backup ? &*backup : nullptr, rule, ours);
  if (!keeps_every_key(rest)) {
    return std::unexpected(Error{Code::merge_conflict, {}, {}});
  }
  if (text::is_blank(rest) && !state.config_backup)
    return Text{};
  return rest;
}

Text auth_given_back(const Text& current, const BackupRecord& state) {
  if (!current || unchanged_since_written(*current, state.auth_written))
    return state.auth_backup;
  return auth_without_ours(*current, state.auth_backup, {state.api_key});
}

std::expected<ClearPlan, Error> decide_clear(HomeSnapshot& home) {
  ClearPlan plan;
  if (home.state.bytes) {
    auto state = decode_state(*std::exchange(home.state.bytes, std::nullopt));
    if (state) {
      auto config = config_given_back(home.config.bytes, *state);
      if (!config)
        return std::unexpected(config.error());
      plan.config = std::move(*config);
      plan.auth = auth_given_back(home.auth.bytes, *state);
      plan.remove_skills_folder = state->created_skills_folder;
      return plan;
    }
    plan.record = ClearPlan::Record::unreadable;
    plan.state_error = state.error();
  } else {
    plan.record = ClearPlan::Record::missing;
  }
  plan.config = home.config.bytes;
  plan.auth = home.auth.bytes;
  if (auto stripped = strip_without_record(home, plan); !stripped)
    return std::unexpected(stripped.error());
  return plan;
}

}  // namespace ostrel::codex_config
