/*
 * Joins path text by plain concatenation, so an empty base gives the relative part unchanged.
 */
#include "codex_process/join_path.h"

namespace ostrel::codex_process {

std::string join_path(std::string_view base, std::string_view relative) {
  std::string out(base);
  if (!out.empty() && out.back() != '/')
    out += '/';
  out += relative;
  return out;
}

}  // namespace ostrel::codex_process
