// The edits the manager makes to Codex's config.toml, on a document that keeps the
// user's own text, comments and layout. What is ours is the table of owned_settings.h.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codex_config/error.h"
#include "codex_config/owned_settings.h"
#include "toml/document.h"

namespace ostrel::codex_config {

// Errors: config_unparsable with the parser's message.
[[nodiscard]] std::expected<toml::Document, Error> parse_toml(std::string text);

// Writes every owned setting that a Codex in `found` reads: our provider made the
// active one, pointing at the catalog, with the model selected, API-key sign-in and
// the skills switch on. A value that replaces one of the user's keeps the line's
// spacing and comment; an earlier "ostrel" provider is replaced in place. A setting no
// Codex found reads that still holds our value from an earlier write goes back to the
// one in `backup` (the user's document; null when the user had none), or goes.
void write_owned_settings(toml::Document& document, const OurValues& ours,
                          std::span<const codex_process::InstalledCodex> found,
                          const toml::Document* backup);

// Without a record of what we wrote: takes out every owned setting whose value is
// recognisably ours and keeps the rest. Gives the settings kept although they may be
// ours (e.g. "preferred_auth_method"), for the user to be told.
[[nodiscard]] std::vector<std::string> remove_recognisable(toml::Document& document,
                                                           const Clues& clues);

// Each owned single value that changed since we wrote `written` (Codex's model picker
// rewrites `model`, say) holds what we wrote again, in its line as it is now; a merge
// then gives the user's own value back there.
void restore_written_values(toml::Document& document, const toml::Document& written);

// How a conflicting clear decides what of the owned settings is still ours.
enum class OwnedValues {
  give_back,             // every owned setting goes back to the backup's value
  give_back_while_ours,  // only those still holding what `ours` wrote (an older record)
};

// Takes our part out of a document that changed since we wrote it, keeping every
// change that is not ours: our provider goes, and each owned value goes back to the
// one `backup` had (the user's document before our first write; null when the user
// had none) or goes when it had none there. A `model_providers` or `features` table
// left empty goes too when `backup` had no such key. Blank lines that stand where
// our lines were go with them. Gives the rendered text.
[[nodiscard]] std::string remove_our_part(toml::Document& document, const toml::Document* backup,
                                          OwnedValues rule, const OurValues& ours);

// The top-level `model_provider` when it is a string.
[[nodiscard]] std::optional<std::string> current_model_provider(const toml::Document& document);

}  // namespace ostrel::codex_config
