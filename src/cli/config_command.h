// `ostrel config status|apply|install|clear`: the configuration operations for
// people. Readable output by default, the status object as compact JSON with --json.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ostrel::cli {

// `args` are the words after "config". Returns the exit code.
int config_command(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                   std::ostream& err);

}  // namespace ostrel::cli
