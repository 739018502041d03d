// Failures of the configuration manager as the tests expect them: by code, subject and
// detail, printed with their code and text when a test fails.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "codex_config/error.h"
#include "codex_config/messages.h"

namespace ostrel::codex_config {

inline void PrintTo(const Error& error, std::ostream* out) {
  *out << wire_name(error.code) << " (" << message(error) << ")";
}

inline void PrintTo(const OperationError& error, std::ostream* out) {
  *out << wire_name(error.error.code) << " (" << message(error) << ")";
}

inline Error error_of(Code code, const std::filesystem::path& subject = {},
                      std::string detail = {}) {
  return Error{code, subject.string(), std::move(detail)};
}

inline OperationError failure(Code code, const std::filesystem::path& subject = {},
                              std::string detail = {}, Reached reached = Reached::nothing,
                              std::vector<std::string> kept = {}) {
  return OperationError{
      .error = error_of(code, subject, std::move(detail)), .reached = reached, .kept = kept};
}

}  // namespace ostrel::codex_config
