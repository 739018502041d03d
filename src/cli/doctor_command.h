// `ostrel doctor [--json]` and `ostrel usage [--api-base URL] [--json]`: the checks of
// the whole chain, and the week's usage, for a person at a terminal.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ostrel::cli {

// `args` are the words after "doctor". Exit 0 when every link holds, 1 otherwise.
int doctor_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// `args` are the words after "usage". Exit 0 with the usage printed, 1 when there is
// no key or the service fails.
int usage_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ostrel::cli
