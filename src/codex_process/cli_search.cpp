/*
 * Looks for the codex program in places of falling preference and returns the first path that
 * names a regular file. The environment, the file system and `which` are all reached through the
 * `World` passed in, and nothing is kept between calls, so each search sees the current state. A
 * candidate that fails its check is passed over without a report, and the search moves on to the
 * next source.
 */
#include "codex_process/cli_search.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "codex_process/join_path.h"
#include "text/unicode.h"

namespace ostrel::codex_process {

namespace {

constexpr std::array<std::string_view, 5> home_search_dirs{".local/bin", ".cargo/bin", ".bun/bin",
                                                           ".npm-global/bin", "Library/pnpm"};
// Order matters here: `which` answers with the first match, so a Homebrew copy wins over one in
// /usr/bin.
constexpr std::array<std::string_view, 7> system_search_dirs{"/opt/homebrew/bin",
                                                             "/opt/homebrew/sbin",
                                                             "/usr/local/bin",
                                                             "/usr/bin",
                                                             "/bin",
                                                             "/usr/sbin",
                                                             "/sbin"};
constexpr std::array<std::string_view, 4> home_candidates{
    ".local/bin/codex", ".cargo/bin/codex", ".bun/bin/codex", ".npm-global/bin/codex"};
constexpr std::array<std::string_view, 2> system_candidates{"/opt/homebrew/bin/codex",
                                                            "/usr/local/bin/codex"};

// Treats an empty home like an unknown one; otherwise the per-user folders would turn into
// root-level ones such as "/.local/bin".
std::optional<std::string> known_home(World& world) {
  auto home = world.home_dir();
  if (!home || home->empty())
    return std::nullopt;
  return home;
}

// Keeps the first occurrence, so an entry's earliest place decides its priority: a /usr/bin in
// PATH adds nothing after the system list. An empty PATH entry means the current directory, and
// dropping it keeps `which` from looking there.
void add_entry(std::vector<std::string>& list, std::string entry) {
  if (entry.empty() || std::ranges::find(list, entry) != list.end())
    return;
  list.push_back(std::move(entry));
}

// A value that is not UTF-8 or names no regular file counts as unset. White space around the path
// is trimmed before the check.
std::optional<std::string> cli_from_env(World& world) {
  auto value = world.env("CODEX_BIN");
  if (!value || !text::is_valid_utf8(*value))
    return std::nullopt;
  std::string path(text::trim_white_space(*value));
  if (!world.is_regular_file(path))
    return std::nullopt;
  return path;
}

}  // namespace

std::string cli_search_path(World& world) {
  std::vector<std::string> list;
  if (auto home = known_home(world)) {
    for (std::string_view dir : home_search_dirs)
      add_entry(list, *home + "/" + std::string(dir));
  }
  for (std::string_view dir : system_search_dirs)
    add_entry(list, std::string(dir));
  // Our own PATH comes last, so it only adds folders the lists above lack. If it is not valid
  // UTF-8, it is left out as a whole.
  if (auto path = world.env("PATH"); path && text::is_valid_utf8(*path)) {
    std::string_view rest = *path;
    for (;;) {
      const std::size_t colon = rest.find(':');
      // Runs before the end test so that the last entry is added too: with no colon left, `substr`
      // takes all the rest. "/a::/b" yields "/a", an empty entry that is dropped, and "/b".
      add_entry(list, std::string(rest.substr(0, colon)));
      if (colon == std::string_view::npos)
        break;
      rest.remove_prefix(colon + 1);
    }
  }
  std::string joined;
  for (const std::string& entry : list) {
    if (!joined.empty())
      joined += ':';
    joined += entry;
  }
  return joined;
}

std::optional<std::string> find_codex_cli(World& world) {
  if (auto from_env = cli_from_env(world))
    return from_env;

  auto which = world.run(
      {"/usr/bin/which", {"codex"}, Streams::capture, EnvOverride{"PATH", cli_search_path(world)}});
  if (!which)
    return std::nullopt;
  // A failed lookup, or an answer that is not a regular file, falls through to the fixed places
  // below.
  if (which->succeeded()) {
    std::string path(text::trim_white_space(text::decode_utf8_lossy(which->out)));
    if (!path.empty() && world.is_regular_file(path))
      return path;
  }

  std::vector<std::string> candidates;
  if (auto home = known_home(world)) {
    for (std::string_view c : home_candidates)
      candidates.push_back(join_path(*home, c));
  }
  for (std::string_view c : system_candidates)
    candidates.emplace_back(c);
  for (std::string& candidate : candidates) {
    if (world.is_regular_file(candidate))
      return candidate;
  }
  return std::nullopt;
}

}  // namespace ostrel::codex_process
