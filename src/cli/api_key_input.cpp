/*
 * Takes the API key from the environment or from one line of input, hiding what is typed on a
 * terminal.
 */
#include "cli/api_key_input.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

namespace ostrel::cli {
namespace {

// Turns terminal echo off for its lifetime when standard input is a terminal.
class HiddenInput {
 public:
  HiddenInput() {
    // Fails when standard input is no terminal; active_ then stays false and the destructor
    // restores nothing.
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0)
      return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
  }
  HiddenInput(const HiddenInput&) = delete;
  HiddenInput& operator=(const HiddenInput&) = delete;
  ~HiddenInput() {
    if (active_)
      ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }

 private:
  termios saved_{};
  bool active_ = false;
};

}  // namespace

std::string read_api_key(std::istream& in, std::ostream& err) {
  // A variable set to an empty text counts as unset.
  if (const char* key = std::getenv("OSTREL_API_KEY"); key != nullptr && *key != '\0')
    return key;
  std::string line;
  // Echo belongs to the descriptor, not the stream, so `in` must really be std::cin.
  if (&in == &std::cin && ::isatty(STDIN_FILENO)) {
    err << "请输入 API Key: " << std::flush;
    HiddenInput hidden;
    std::getline(in, line);
    // The user's Enter was not echoed either.
    err << '\n';
  } else {
    std::getline(in, line);
  }
  // getline leaves the \r of a CRLF line in place.
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return line;
}

}  // namespace ostrel::cli
