// How reading or editing a TOML document failed. A fault of the text has its
// place as the subject ("line L, column C") and the parser's own words as the
// detail; a refused edit has the key path it concerned as the subject.
#pragma once

#include <string_view>

#include "error/error.h"

namespace ostrel::toml {

enum class Code {
  too_large,            // the document is 2 GiB or more
  syntax_error,         // the text is not TOML
  duplicate_key,        // a key given twice in one table
  duplicate_table,      // a table header given twice
  key_redefined,        // a key already defined as something else (a value, another kind of table)
  no_table,             // an edit names a table that is not a standard table
  no_key,               // the key to expand is not there
  not_an_inline_table,  // the key to expand holds something else
};

using Error = ostrel::Error<Code>;

// The code's stable name, e.g. "toml.duplicate_key".
[[nodiscard]] std::string_view wire_name(Code code);

}  // namespace ostrel::toml
