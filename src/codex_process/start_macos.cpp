/*
 * Starts Codex by trying one way after another until one succeeds: bundle identifier, `codex:`
 * link, the app bundles found on disk, app name, and last the CLI in a Terminal window. Most
 * failed attempts just lead to the next one. An error comes back only when `open` cannot be run
 * for a found bundle or `osascript` cannot be run at the end. The bundle search also stands alone,
 * for listing installed programs.
 */
#include "codex_process/start_macos.h"

#include <optional>
#include <vector>

#include "codex_process/cli_search.h"
#include "codex_process/join_path.h"
#include "text/unicode.h"

namespace ostrel::codex_process {

namespace {

// Not being able to start the program and a failing exit both count as false.
bool run_succeeds(World& world, ProgramCall call) {
  auto result = world.run(call);
  return result && result->succeeded();
}

// The trimmed output of a successful run, when there is any.
std::optional<std::string> captured_answer(const RunResult& result) {
  if (!result || !result->succeeded())
    return std::nullopt;
  std::string answer(text::trim_white_space(text::decode_utf8_lossy(result->out)));
  if (answer.empty())
    return std::nullopt;
  return answer;
}

std::optional<std::string> bundle_identifier(World& world, const std::string& bundle) {
  const std::string plist = join_path(bundle, "Contents/Info.plist");
  if (!world.is_regular_file(plist) || !text::is_valid_utf8(plist))
    return std::nullopt;
  auto buddy = world.run({"/usr/libexec/PlistBuddy",
                          {"-c", "Print :CFBundleIdentifier", plist},
                          Streams::capture,
                          std::nullopt});
  if (!buddy)
    return std::nullopt;
  // `defaults` is asked only when PlistBuddy ran but gave no usable answer.
  if (auto id = captured_answer(buddy))
    return id;
  // `defaults read` takes the file's path without its .plist ending.
  const std::string info = join_path(bundle, "Contents/Info");
  if (!text::is_valid_utf8(info))
    return std::nullopt;
  return captured_answer(world.run(
      {"defaults", {"read", info, "CFBundleIdentifier"}, Streams::capture, std::nullopt}));
}

std::string file_name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A readable identifier settles the matter, so an app named Codex.app with another identifier is
// refused. The name, compared without regard to ASCII case, counts only when no identifier can be
// read.
bool accepted_bundle(World& world, const std::string& bundle) {
  const std::string name = file_name(bundle);
  if (auto id = bundle_identifier(world, bundle))
    return *id == codex_bundle_id;
  if (name.empty() || !text::is_valid_utf8(name))
    return false;
  const std::string lower = text::ascii_lower(name);
  return lower == "codex.app" || lower == "chatgpt.app";
}

// Nothing can be escaped inside single quotes, so each quote closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string shell_single_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string applescript_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"')
      out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// The order of the result is the order in which the bundles are later opened: ChatGPT before
// Codex, /Applications before the user's own folder.
std::vector<std::string> codex_app_bundles(World& world) {
  std::vector<std::string> candidates{"/Applications/ChatGPT.app", "/Applications/Codex.app"};
  if (auto home = world.home_dir(); home && !home->empty()) {
    candidates.push_back(join_path(*home, "Applications/ChatGPT.app"));
    candidates.push_back(join_path(*home, "Applications/Codex.app"));
  }
  std::erase_if(candidates, [&](const std::string& bundle) {
    // Existence is tested first, so no outside tool is run for a bundle that is not there.
    return !world.exists(bundle) || !accepted_bundle(world, bundle);
  });
  return candidates;
}

// The path is quoted for the shell first and escaped for AppleScript second, because AppleScript
// reads the text first and hands the shell what is left. For /a'b the command holds '/a'\''b', and
// the script doubles its backslash. `exec` lets the CLI take the place of the window's shell.
std::string terminal_script(std::string_view cli_path) {
  const std::string command = "exec " + shell_single_quote(text::decode_utf8_lossy(cli_path));
  return "tell application \"Terminal\" to do script \"" + applescript_escape(command) + "\"";
}

std::expected<bool, Error> start_codex_macos(World& world) {
  const std::string id(codex_bundle_id);
  if (run_succeeds(world, {"open", {"-b", id}, Streams::discard, std::nullopt}))
    return true;
  if (run_succeeds(world, {"open", {"codex:"}, Streams::discard, std::nullopt}))
    return true;

  for (const std::string& bundle : codex_app_bundles(world)) {
    // Unlike the other attempts, this one inherits our streams, so what `open` complains about
    // stays visible.
    auto opened = world.run({"open", {bundle}, Streams::inherit, std::nullopt});
    if (!opened)
      return std::unexpected(Error{Code::app_not_opened, bundle, opened.error().detail});
    if (opened->succeeded())
      return true;
  }

  if (run_succeeds(world, {"open", {"-a", "Codex"}, Streams::discard, std::nullopt}))
    return true;

  auto cli = find_codex_cli(world);
  if (!cli)
    return false;
  auto terminal =
      world.run({"osascript", {"-e", terminal_script(*cli)}, Streams::discard, std::nullopt});
  if (!terminal)
    return std::unexpected(
        Error{Code::terminal_app_not_started, "osascript", terminal.error().detail});
  // A script that ran but failed gives false, the same answer as when no CLI was found.
  return terminal->succeeded();
}

}  // namespace ostrel::codex_process
