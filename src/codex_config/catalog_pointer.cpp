/*
 * Judges a path by its text alone, without looking at the disk: is_our_catalog_path peels off the
 * wrapping, unifies the separators, takes the last real component and compares it with the current
 * and the legacy file name.
 */
#include "codex_config/catalog_pointer.h"

#include <string>

#include "codex_config/file_names.h"
#include "text/unicode.h"

namespace ostrel::codex_config {
namespace {

std::string_view strip(std::string_view text, std::string_view chars) {
  auto first = text.find_first_not_of(chars);
  if (first == std::string_view::npos)
    return {};
  // A character outside the set exists by now, so find_last_not_of cannot return npos.
  return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

}  // namespace

bool is_our_catalog_path(std::string_view text) {
  std::string path(strip(strip(text::trim_white_space(text), "\""), "'"));
  for (char& c : path) {
    if (c == '\\')
      c = '/';
  }
  // The last name component, skipping empty and "." components.
  std::string_view rest = path;
  std::string_view name;
  // Walks from the right: "dir/x.json/./" yields "", then ".", both skipped, then "x.json", which
  // ends the loop.
  while (!rest.empty()) {
    auto slash = rest.rfind('/');
    std::string_view component = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash);
    if (component.empty() || component == ".")
      continue;
    name = component;
    break;
  }
  // The name is still empty for a text such as "/./", and ".." refers to a folder.
  if (name.empty() || name == "..")
    return false;
  return equals_ignoring_ascii_case(name, catalog_file) ||
         equals_ignoring_ascii_case(name, legacy_catalog_file);
}

}  // namespace ostrel::codex_config
