// How the pages' store failed. The subject is the file or folder (as text) or the store name
// asked for, the detail the system's text where there is one.
#pragma once

#include <string>
#include <string_view>

#include "error/error.h"

namespace ostrel::store {

enum class Code {
  home_unset,               // Linux and others: no XDG_DATA_HOME and no HOME to find the folder
  home_not_found,           // macOS: neither HOME nor the account database names a home
  bad_store_name,           // a store asked for by something other than a plain file name
  open_failed,              // the file exists and cannot be opened
  not_a_regular_file,       // a folder, a FIFO or a device in the file's place
  read_failed,              // the read broke off
  not_a_json_object,        // read whole, but not a JSON object
  remove_failed,            // an unreadable file could not be set aside, nor deleted
  move_failed,              // an unreadable file could not be set aside
  create_directory_failed,  // the data folder could not be made
  write_failed,             // the file could not be written or put in place
};

using Error = ostrel::Error<Code>;

// The code's stable name, e.g. "store.write_failed".
[[nodiscard]] std::string_view wire_name(Code code);

// The text a user reads, exactly as the store has always said it.
[[nodiscard]] std::string message(const Error& error);

}  // namespace ostrel::store
