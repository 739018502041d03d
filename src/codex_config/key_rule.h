// The rule every config.toml that clear gives back must pass, judged as TOML data at
// each key path, never as lines: a line merge can put a line into another table and
// still give valid TOML. Once our part is out, the file holds exactly
//   - every key of the file as it is now that is not ours, in its table, with its value;
//   - each owned setting at the value the user's own file (the backup) had, or absent
//     where it had none (under `give_back_while_ours`, only those still holding ours);
//   - no provider table of ours, with whatever was added inside it; the backup's own
//     table of that name where it had one; no `model_providers` or `features` table
//     we made and that is left empty.
#pragma once

#include "codex_config/config_edit.h"
#include "toml/document.h"
#include "toml/value.h"

namespace ostrel::codex_config {

// The data `current` (a document's root table) is to hold once our part is out;
// `backup` is the user's file before our first write, null without one (only the
// values at our paths are read from it).
[[nodiscard]] toml::Value data_given_back(toml::Value current, const toml::Document* backup,
                                          OwnedValues rule, const OurValues& ours);

}  // namespace ostrel::codex_config
