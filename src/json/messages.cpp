/*
 * Gives JSON failures their stable names and their readable text. message() takes the words for
 * the code from what() and adds the position when there is one.
 */
#include "json/messages.h"

namespace ostrel::json {

std::string_view wire_name(Code code) {
  switch (code) {
    case Code::syntax_error:
      return "json.syntax_error";
    case Code::too_deep:
      return "json.too_deep";
    case Code::invalid_type:
      return "json.invalid_type";
    case Code::invalid_value:
      return "json.invalid_value";
    case Code::missing_field:
      return "json.missing_field";
    case Code::duplicate_field:
      return "json.duplicate_field";
  }
  // Reached only by a value that is none of the enumerators; the switch has no default.
  return "json.unknown";
}

namespace {

std::string what(const Error& error) {
  switch (error.code) {
    // The detail of a syntax error is already a full phrase, so it gets no prefix.
    case Code::syntax_error:
      return error.detail;
    case Code::too_deep:
      return "recursion limit exceeded";
    case Code::invalid_type:
      return "invalid type: " + error.detail;
    case Code::invalid_value:
      return "invalid value: " + error.detail;
    case Code::missing_field:
      return "missing field `" + error.detail + "`";
    case Code::duplicate_field:
      return "duplicate field `" + error.detail + "`";
  }
  return error.detail;
}

}  // namespace

std::string message(const Error& error) {
  if (error.subject.empty())
    return what(error);
  return what(error) + " at " + error.subject;
}

}  // namespace ostrel::json
