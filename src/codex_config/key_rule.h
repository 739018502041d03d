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

#include <string>
#include <vector>

#include "codex_config/config_edit.h"
#include "toml/document.h"
#include "toml/value.h"

namespace ostrel::codex_config {

// The rule, held for judging candidate results against `current`, the file as it is
// now (which must outlive the rule unchanged); `backup` is the user's file before our
// first write, null without one (only the values at our paths are read from it). Only
// the data under the top-level keys of owned settings is decoded ahead: the rest of a
// result is compared with `current` where its text differs, so that judging a large
// file that mostly stayed as it was costs about reading its text.
class KeyRule {
 public:
  KeyRule(const toml::Document& current, const toml::Document* backup, OwnedValues rule,
          const OurValues& ours);

  // Whether `result` holds exactly what the rule asks.
  [[nodiscard]] bool kept_by(const toml::Document& result) const;

 private:
  const toml::Document& current_;
  std::vector<std::string> owned_keys_;  // the top-level keys owned settings live under
  toml::Value expected_;                 // the data under them once our part is out
};

}  // namespace ostrel::codex_config
