// A failure as a value: the shape every domain's error takes. The code names what went wrong
// (the domain's own enum), the subject what it concerned (a path, a setting, an address), and the
// detail what the system said (its errno text, an HTTP status, the engine's message). Nothing here
// is for a user to read: the domain's catalogue makes the text where the failure leaves the
// program (a bridge answer, the command line, a notification), so a message can be reworded in
// one place while tests and the page go by the code.
#pragma once

#include <string>

namespace ostrel {

template <class Code>
struct Error {
  Code code{};
  std::string subject;
  std::string detail;

  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace ostrel
