// How an operation on the Codex home failed. The subject is what it concerned (a path as
// text, the value of CODEX_HOME), the detail what the system or a reader said.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "fs/error.h"

namespace ostrel::codex_config {

enum class Code {
  // Finding the home and taking its lock.
  codex_home_not_utf8,
  codex_home_blank,
  codex_home_not_a_directory,  // subject: the variable's value
  no_user_home,
  create_folder_failed,  // the home or a folder of the image skill
  home_not_writable,     // no lock file, and none can be made: the home is read-only
  lock_failed,
  lock_not_a_file,  // a folder, FIFO or device where the lock file belongs
  // A file of the home, as fs reported it (the same failures as fs::Code).
  read_failed,
  broken_link,
  not_a_regular_file,
  not_utf8,
  create_directory_failed,
  write_failed,
  remove_failed,
  changed_since_read,
  move_failed,  // an unreadable state could not be set aside
  // What the files hold.
  state_unreadable,     // detail: the reader's message
  config_unparsable,    // detail: the TOML parser's message
  template_unreadable,  // the built-in catalog template; detail: the parser's message
  template_not_object,
  merge_conflict,  // clear cannot take our part out and keep every other setting
  // What the caller gave.
  api_key_not_utf8,
  api_key_blank,
  api_base_not_utf8,
  no_state,         // install without a saved state
  no_key_in_state,  // install from a state without a key
  // How an operation ended short.
  kept_changing,            // subject: config.toml, detail: auth.json (both as paths)
  cleared_state_set_aside,  // subject: where the state went; detail: why it could not be read
  cleared_without_state,    // subject: where the state should have been
};

using Error = ostrel::Error<Code>;

// The code's stable name, e.g. "codex_config.lock_failed".
[[nodiscard]] std::string_view wire_name(Code code);

// An fs failure as this domain's, its code, path and system text kept.
[[nodiscard]] Error from_fs(fs::Error error);

// What an operation had already done when it failed: the text says what stands.
enum class Reached {
  nothing,
  config_switched,  // config.toml points at Ostrel, auth.json does not
  both_switched,    // both point at Ostrel: Codex works, the rest is unfinished
  config_restored,  // config.toml is given back, auth.json still holds our key
  both_restored,    // both are given back; our own files remain
};

// The failure of apply, install or clear.
struct OperationError {
  Error error;
  Reached reached = Reached::nothing;
  // Clear without a usable record: owned settings left in place because they may be the
  // user's own.
  std::vector<std::string> kept;

  friend bool operator==(const OperationError&, const OperationError&) = default;
};

}  // namespace ostrel::codex_config
