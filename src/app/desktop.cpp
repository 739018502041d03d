#include "app/desktop.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "app/app_commands.h"
#include "app/codex_watch.h"
#include "app/quota_watch.h"
#include "app/tray_usage.h"
#include "autostart/autostart.h"
#include "autostart/launch_agent.h"
#include "autostart/messages.h"
#include "codex_config/messages.h"
#include "fs/os_error.h"
#include "fs/program_runner.h"
#include "fs/running_executable.h"
#include "shell/messages.h"
#include "shell/platform/backend.h"
#include "shell/shell.h"
#include "store/data_folder.h"
#include "update/installer.h"
#include "update/running_program.h"

namespace ostrel::app {
namespace {

// A start-at-login failure of the XDG entry or the launch agent, ready for the tray to show.
commands::Rejection rejection(const autostart::Error& error) {
  return {std::string(autostart::wire_name(error.code)), autostart::message(error), error.detail};
}

std::expected<bool, commands::Rejection> refused_as(std::expected<bool, autostart::Error> on) {
  if (!on)
    return std::unexpected(rejection(on.error()));
  return *on;
}

std::expected<void, commands::Rejection> refused_as(std::expected<void, autostart::Error> done) {
  if (!done)
    return std::unexpected(rejection(done.error()));
  return {};
}

// Start at login: the system's login item where the backend has one, else the macOS
// launch agent or the XDG autostart entry, which names the program running now. A
// translocated copy is refused: what it would register is gone after the next restart.
shell::LoginItem login_item(shell::Backend& backend, const std::filesystem::path& executable) {
  shell::LoginItem item;
  if (auto system = backend.system_login_item()) {
    item = *system;
  } else {
#if defined(__APPLE__)
    item = {
        .enabled = []() -> std::expected<bool, commands::Rejection> {
          auto agent = autostart::launch_agent_path();
          if (!agent)
            return std::unexpected(rejection(agent.error()));
          return refused_as(autostart::launch_agent_enabled(*agent));
        },
        .set_enabled = [](bool on) -> std::expected<void, commands::Rejection> {
          auto agent = autostart::launch_agent_path();
          if (!agent)
            return std::unexpected(rejection(agent.error()));
          return refused_as(on ? autostart::enable_launch_agent(*agent)
                               : autostart::disable_launch_agent(*agent));
        },
    };
#else
    item = {
        .enabled = []() -> std::expected<bool, commands::Rejection> {
          auto entry = autostart::entry_path();
          if (!entry)
            return std::unexpected(rejection(entry.error()));
          return refused_as(autostart::enabled(*entry));
        },
        .set_enabled = [executable](bool on) -> std::expected<void, commands::Rejection> {
          auto entry = autostart::entry_path();
          if (!entry)
            return std::unexpected(rejection(entry.error()));
          return refused_as(on ? autostart::enable(*entry, executable)
                               : autostart::disable(*entry));
        },
    };
#endif
  }
  if (!item.available() || !update::is_translocated(executable))
    return item;
  return {
      .enabled = item.enabled,
      .set_enabled = [set = item.set_enabled](bool on) -> std::expected<void, commands::Rejection> {
        if (on)
          return std::unexpected(shell::rejection({shell::Code::login_item_translocated, "on",
                                                   std::string(update::kMoveToApplications)}));
        return set(false);
      }};
}

// When exec cannot start the program's file again, the system is asked to open a new copy
// of the macOS bundle holding it; a program outside a bundle has nothing else to try.
// Says what happened.
int restart_otherwise(const std::filesystem::path& executable, int exec_error) {
  std::fprintf(stderr, "Ostrel: could not start %s again: %s\n", executable.c_str(),
               fs::os_error(exec_error).c_str());
  auto bundle = update::install_location("darwin", {executable});
  if (!bundle)
    return 1;
  auto opened = fs::launch_program(
      {"/usr/bin/open", {"-n", bundle->string()}, fs::Streams::discard, std::nullopt});
  if (!opened) {
    std::fprintf(stderr, "Ostrel: could not open %s either: %s\n", bundle->c_str(),
                 opened.error().detail.c_str());
    return 1;
  }
  std::fprintf(stderr, "Ostrel: opened %s with open -n instead\n", bundle->c_str());
  return 0;
}

// Without the watch the app runs on as before: Codex's rewrites are then seen at the
// window's next status refresh.
std::unique_ptr<CodexWatch> watch_codex_home(shell::Backend& backend, shell::Shell& shell,
                                             const commands::CommandSet& commands) {
  auto options = codex_watch_options();
  if (!options) {
    std::fprintf(stderr, "Ostrel: the Codex home is not watched: %s\n",
                 codex_config::message(options.error()).c_str());
    return nullptr;
  }
  auto watch = CodexWatch::start(backend, shell.stores(), shell.executor(), commands,
                                 shell.view_state(), std::move(*options));
  if (!watch) {
    std::fprintf(stderr, "Ostrel: the Codex home is not watched: %s\n",
                 shell::message(watch.error()).c_str());
    return nullptr;
  }
  return std::move(*watch);
}

// Everything lives in here, so it is all gone before a restart replaces the process.
int run_app(int argc, char** argv, const std::filesystem::path& executable, bool& restart) {
  auto data_dir = store::app_data_dir();
  if (!data_dir) {
    std::fprintf(stderr, "error while building Ostrel: %s\n",
                 store::message(data_dir.error()).c_str());
    return 1;
  }
  // Declared in the order they depend on each other: the shell, which runs the
  // commands and reaches the backend, goes first.
  auto backend = shell::make_backend();
  AppCommands commands(executable);
  shell::Shell shell(*backend, commands.set(), *data_dir, login_item(*backend, executable));
  shell::add_own_commands(commands.set(), *backend, shell.stores(), shell.release(),
                          shell.view_state());
  shell.view_state().on_change([&backend = *backend](const shell::KeptViewState& kept) {
    backend.set_tray_usage(tray_usage_line(kept));
  });
  backend->set_events(&shell);
  // Started once the app is built; its fetches run on the shell's runner, which the
  // shutdown below stops before the watch goes.
  std::optional<QuotaWatch> quota_watch;
  // Its looks and repairs run on the shell's serial executor, which the shutdown below
  // stops before the watch goes.
  std::unique_ptr<CodexWatch> codex_watch;

  // Building: the windows, then the setup step (tray icon and menu).
  const int code = backend->run(argc, argv, [&]() -> std::expected<void, shell::Error> {
    backend->create_windows();
    if (auto setup = shell.setup(); !setup)
      return setup;
    backend->set_tray_usage(tray_usage_line(shell.view_state()));
    quota_watch.emplace(*backend, shell.stores(), shell.runner(), shell.view_state(),
                        quota_watch_options());
    codex_watch = watch_codex_home(*backend, shell, commands.set());
    return {};
  });

  backend->set_events(nullptr);
  shell.shutdown();
  restart = backend->restart_requested();
  return code;
}

}  // namespace

int run_desktop(int argc, char** argv) {
  bool restart = false;
  // Taken now: an installed update replaces the file at this path, and a restart
  // must start the new one, not the replaced file the process still runs from.
  const auto executable = fs::running_executable();
  const int code = run_app(argc, argv, executable, restart);
  // The single-instance name went with the application object, so the new process
  // becomes the running instance.
  if (restart && !executable.empty()) {
    ::execv(executable.c_str(), argv);
    return restart_otherwise(executable, errno);
  }
  return code;
}

}  // namespace ostrel::app
