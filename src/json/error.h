// How reading or decoding JSON failed. The subject is where ("line L column C"; empty
// when the value did not come from text), the detail the particulars: the reader's own
// words for a syntax error, what was found and what was expected for a wrong type or
// value, the field's name for a missing or repeated field.
#pragma once

#include <string_view>

#include "error/error.h"

namespace ostrel::json {

enum class Code {
  syntax_error,     // the text is not one JSON value
  too_deep,         // nested deeper than max_depth
  invalid_type,     // a value of another type than the one expected
  invalid_value,    // a number outside the expected range
  missing_field,    // a required field is absent
  duplicate_field,  // a field given twice
};

using Error = ostrel::Error<Code>;

// The code's stable name, e.g. "json.missing_field".
[[nodiscard]] std::string_view wire_name(Code code);

}  // namespace ostrel::json
