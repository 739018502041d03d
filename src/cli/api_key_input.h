// Where `ostrel config apply` gets the API key: the OSTREL_API_KEY variable, or
// the first line of standard input. Never the command line, where other users of
// the machine could read it.
#pragma once

#include <iosfwd>
#include <string>

namespace ostrel::cli {

// The key, without the line break that ends it. On a terminal the key is asked
// for on `err` and not echoed.
[[nodiscard]] std::string read_api_key(std::istream& in, std::ostream& err);

}  // namespace ostrel::cli
