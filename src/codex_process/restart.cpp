/*
 * Ends running Codex processes and then starts Codex again, with every outside action going
 * through `World`. A failure while ending CLI processes stops the sequence before anything is
 * started. The desktop app not quitting is no error: it only means the app does not count as
 * ended.
 */
#include "codex_process/restart.h"

#include "codex_process/start_linux.h"
#include "codex_process/start_macos.h"
#include "codex_process/system_world.h"
#include "text/unicode.h"

namespace ostrel::codex_process {

namespace {

// A missing `osascript` and a failed script give the same false, and the restart goes on either
// way.
bool quit_desktop_app(World& world) {
  const std::string script = "tell application id \"" + std::string(codex_bundle_id) + "\" to quit";
  auto result = world.run({"osascript", {"-e", script}, Streams::discard, std::nullopt});
  return result && result->succeeded();
}

// True when a CLI process was ended, false when none was running.
std::expected<bool, Error> end_cli_processes(World& world) {
  // Asking `pgrep` first tells "none running" apart from a failing `pkill`. Both use -x, so only
  // processes named exactly "codex" match.
  auto found = world.run({"pgrep", {"-x", "codex"}, Streams::capture, std::nullopt});
  if (!found)
    return std::unexpected(Error{Code::tool_not_started, "pgrep", found.error().detail});
  if (!found->succeeded())
    return false;
  auto ended = world.run({"pkill", {"-x", "codex"}, Streams::capture, std::nullopt});
  if (!ended)
    return std::unexpected(Error{Code::tool_not_started, "pkill", ended.error().detail});
  if (!ended->succeeded()) {
    return std::unexpected(
        Error{Code::cli_not_ended,
              {},
              std::string(text::trim_white_space(text::decode_utf8_lossy(ended->err)))});
  }
  return true;
}

}  // namespace

std::expected<RestartOutcome, Error> restart_codex(World& world, RestartRecipe recipe) {
  // The recipe is tested first, so `osascript` is never run for Linux.
  bool killed = recipe == RestartRecipe::macos && quit_desktop_app(world);
  auto cli_ended = end_cli_processes(world);
  if (!cli_ended)
    return std::unexpected(cli_ended.error());
  killed = killed || *cli_ended;
  // With nothing ended there is nothing to wait for, and Codex is started at once.
  if (killed)
    world.sleep(restart_pause);

  auto started =
      recipe == RestartRecipe::macos ? start_codex_macos(world) : start_codex_linux(world);
  if (!started)
    return std::unexpected(started.error());
  // A false `*started` is still a normal outcome, and the message then asks the user to start
  // Codex by hand.
  return RestartOutcome{killed, *started, std::string(restart_message(killed, *started))};
}

std::expected<RestartOutcome, Error> restart_on_this_machine() {
  SystemWorld world;
  return restart_codex(world, this_machine_recipe);
}

}  // namespace ostrel::codex_process
