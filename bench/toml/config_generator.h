// A large, realistic TOML configuration for benchmarking the parser.
#pragma once

#include <cstddef>
#include <string>

namespace ostrel::toml::bench {

// At least `min_bytes` of TOML: comments, many tables, arrays of tables,
// inline tables, arrays, multi-line strings, dates. Deterministic.
std::string generate_config(std::size_t min_bytes);

}  // namespace ostrel::toml::bench
