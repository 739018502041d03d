// What clear gives back, decided from one snapshot of the home and nothing else, so
// that it can be tested and fuzzed without a disk and decided again from a new
// snapshot when a file changed under it.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "codex_config/home_snapshot.h"
#include "codex_config/state.h"

namespace ostrel::codex_config {

struct ClearPlan {
  enum class Record {
    usable,      // the state was read: the user's files come back from it
    unreadable,  // it could not be decoded: it is set aside, our recognisable part goes
    missing,     // there was none: our recognisable part goes
  };
  Record record = Record::usable;
  Error state_error;                  // why an unreadable state could not be decoded
  std::optional<std::string> config;  // what config.toml is to hold; nothing: no file
  std::optional<std::string> auth;    // the same for auth.json
  // Without a record: owned settings kept although they may be ours, and whether
  // anything of ours was taken out of the two files.
  std::vector<std::string> kept;
  bool found_ours = false;
  bool remove_skills_folder = true;  // when empty: it was made for ours
};

// Errors: a config.toml that is not TOML (config_unparsable), and one whose changes
// since our write cannot be kept apart from our part (merge_conflict: nothing is written).
// The state's text is taken out of `home` as it is decoded: a large record is then
// held once.
[[nodiscard]] std::expected<ClearPlan, Error> decide_clear(HomeSnapshot& home);

// What config.toml is to hold once our part is out of `current` (nothing: no file):
// the backup while the file is what we wrote; else the backup with every change made
// since, merged by lines (owned settings going back to the user's values); where that
// merge breaks the key rule (key_rule.h), the file as it is now less our part. A
// result that still breaks the rule is refused.
[[nodiscard]] std::expected<std::optional<std::string>, Error> config_given_back(
    const std::optional<std::string>& current, const BackupRecord& state);

// The same for auth.json, member by member.
[[nodiscard]] std::optional<std::string> auth_given_back(const std::optional<std::string>& current,
                                                         const BackupRecord& state);

}  // namespace ostrel::codex_config
