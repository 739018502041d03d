/*
 * Turns an error code into its fixed name, and a whole error into a sentence built from its
 * `subject` and `detail`.
 */
#include "toml/messages.h"

namespace ostrel::toml {

std::string_view wire_name(Code code) {
  switch (code) {
    case Code::too_large:
      return "toml.too_large";
    case Code::syntax_error:
      return "toml.syntax_error";
    case Code::duplicate_key:
      return "toml.duplicate_key";
    case Code::duplicate_table:
      return "toml.duplicate_table";
    case Code::key_redefined:
      return "toml.key_redefined";
    case Code::no_table:
      return "toml.no_table";
    case Code::no_key:
      return "toml.no_key";
    case Code::not_an_inline_table:
      return "toml.not_an_inline_table";
  }
  // Reached only by a value outside the enumeration, as the cases return for each enumerator.
  return "toml.unknown";
}

std::string message(const Error& error) {
  switch (error.code) {
    case Code::too_large:
      return "the document is larger than 2 GiB";
    case Code::syntax_error:
    case Code::duplicate_key:
    case Code::duplicate_table:
    case Code::key_redefined:
      return error.detail + " at " + error.subject;
    case Code::no_table:
      return "no standard table at " + error.subject;
    case Code::no_key:
      return "no key `" + error.subject + "`";
    case Code::not_an_inline_table:
      return "key `" + error.subject + "` holds no inline table";
  }
  return error.detail;
}

}  // namespace ostrel::toml
