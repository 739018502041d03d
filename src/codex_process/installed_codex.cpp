/*
 * Builds the list of Codex programs by locating each one, running it with `--version` and picking
 * the number out of what it prints. The command-line tool comes first, then the app bundles in the
 * order their search returns them. A program that fails to run or prints no number is still
 * listed, with an empty version.
 */
#include "codex_process/installed_codex.h"

#include <charconv>
#include <cstdio>

#include "codex_process/cli_search.h"
#include "codex_process/join_path.h"
#include "codex_process/start_macos.h"
#include "text/unicode.h"

namespace ostrel::codex_process {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The number at the start of `text`, and what follows it.
std::optional<int> number_at(std::string_view& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end == text.data())
    return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

std::optional<CodexVersion> version_at(std::string_view text) {
  CodexVersion version;
  int* parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) {
      if (text.empty() || text.front() != '.')
        return std::nullopt;
      text.remove_prefix(1);
    }
    // `from_chars` would accept a minus sign, so a digit is required first; "1.-2.3" is no
    // version.
    if (text.empty() || !is_digit(text.front()))
      return std::nullopt;
    const std::optional<int> part = number_at(text);
    if (!part)
      return std::nullopt;
    *parts[i] = *part;
  }
  return version;
}

std::string version_text(const CodexVersion& v) {
  // Large enough for any values: three ints of at most 11 characters, two dots and the terminator
  // make 36.
  char out[40];
  std::snprintf(out, sizeof out, "%d.%d.%d", v.major, v.minor, v.patch);
  return out;
}

// The text is rebuilt from the parsed numbers, so "0.178.0-alpha.2" is reported as "0.178.0".
std::string version_of(World& world, const std::string& program) {
  auto ran = world.run({program, {"--version"}, Streams::capture, std::nullopt});
  if (!ran || !ran->succeeded())
    return {};
  const std::optional<CodexVersion> version =
      parse_codex_version(text::decode_utf8_lossy(ran->out));
  return version ? version_text(*version) : std::string{};
}

}  // namespace

// Tries each possible start until one parses. In "v2 0.177.3" the 2 fails for want of a dot, and
// the 0 then gives 0.177.3. Starts after a dot are skipped, so when the first part of
// "99999999999.1.2.3" overflows, the tail is not taken for version 1.2.3.
std::optional<CodexVersion> parse_codex_version(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Digits inside a longer number are not where a version starts.
    if (!is_digit(text[i]) || (i > 0 && (is_digit(text[i - 1]) || text[i - 1] == '.')))
      continue;
    if (auto version = version_at(text.substr(i)))
      return version;
  }
  return std::nullopt;
}

std::vector<InstalledCodex> find_installed_codex(World& world) {
  std::vector<InstalledCodex> found;
  if (auto cli = find_codex_cli(world))
    found.push_back({"cli", *cli, version_of(world, *cli)});
  for (const std::string& bundle : codex_app_bundles(world)) {
    const std::string cli = join_path(bundle, std::string(app_bundled_cli));
    // A bundle without an executable at this place is left out of the list.
    if (world.is_executable_file(cli))
      found.push_back({"app", cli, version_of(world, cli)});
  }
  return found;
}

}  // namespace ostrel::codex_process
