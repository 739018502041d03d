#include "codex_process/start_linux.h"

#include <array>
#include <string_view>

#include "codex_process/cli_search.h"
#include "codex_process/join_path.h"
#include "text/unicode.h"

namespace ostrel::codex_process {

namespace {

constexpr std::array<std::string_view, 5> known_emulators{"x-terminal-emulator", "gnome-terminal",
                                                          "konsole", "xfce4-terminal", "xterm"};

// How each emulator takes a program with its own argument list (no shell):
// most use -e, some have a separate option for it.
std::vector<std::string> run_args_for(std::string_view program) {
  const std::size_t slash = program.find_last_of('/');
  const std::string_view name =
      slash == std::string_view::npos ? program : program.substr(slash + 1);
  if (name == "gnome-terminal")
    return {"--"};
  if (name == "xfce4-terminal")
    return {"-x"};
  return {"-e"};
}

std::optional<std::string> on_path(World& world, std::string_view name) {
  auto path = world.env("PATH");
  if (!path)
    return std::nullopt;
  std::string_view rest = *path;
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      std::string candidate = join_path(dir, name);
      if (world.is_executable_file(candidate))
        return candidate;
    }
    if (colon == std::string_view::npos)
      return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

std::optional<TerminalEmulator> find_terminal_emulator(World& world) {
  if (auto chosen = world.env("TERMINAL"); chosen && text::is_valid_utf8(*chosen)) {
    std::string program(text::trim_white_space(*chosen));
    if (!program.empty())
      return TerminalEmulator{program, run_args_for(program)};
  }
  for (std::string_view name : known_emulators) {
    if (auto found = on_path(world, name))
      return TerminalEmulator{*found, run_args_for(name)};
  }
  return std::nullopt;
}

std::expected<bool, Error> start_codex_linux(World& world) {
  auto cli = find_codex_cli(world);
  if (!cli)
    return false;
  auto terminal = find_terminal_emulator(world);
  if (!terminal)
    return false;
  // The path reaches the shell as its $0, never as script text, so it stays one
  // word whatever it holds; several arguments also keep emulators from treating
  // a lone argument as a command line of their own.
  ProgramCall call{terminal->program, terminal->run_args, Streams::discard, std::nullopt};
  call.args.insert(call.args.end(), {"/bin/sh", "-c", "exec \"$0\"", *cli});
  // A terminal emulator lives as long as its window, so it is started, not waited for.
  auto started = world.launch(call);
  if (!started)
    return std::unexpected(
        Error{Code::terminal_not_started, terminal->program, started.error().detail});
  return true;
}

}  // namespace ostrel::codex_process
