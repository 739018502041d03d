#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "codex_process/restart_command.h"
#include "shell/app_paths.h"
#include "shell/dispatcher/config_commands.h"
#include "shell/platform/gtk/gtk_platform.h"
#include "shell/run.h"
#include "shell/shell.h"
#include "update/update_commands.h"

namespace ostrel::shell {
namespace {

std::filesystem::path own_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

// The update commands' way to the windows: events are carried to the main loop.
class UpdateHost final : public update::UpdateHost {
 public:
  UpdateHost(gtk::GtkPlatform& platform, std::filesystem::path executable)
      : platform_(platform), executable_(std::move(executable)) {}
  void emit_to_window(const std::string& window, const std::string& event,
                      const nlohmann::json& payload) override {
    gtk::GtkPlatform::main_poster()([&platform = platform_, window, event, payload] {
      platform.emit_to(window, event, payload);
    });
  }
  std::filesystem::path executable_path() const override { return executable_; }

 private:
  gtk::GtkPlatform& platform_;
  std::filesystem::path executable_;
};

// Everything lives in here, so it is all gone before a restart replaces the process.
int run_app(int argc, char** argv, const std::filesystem::path& executable, bool& restart) {
  auto data_dir = app_data_dir();
  if (!data_dir) {
    std::fprintf(stderr, "error while building Ostrel: %s\n", data_dir.error().c_str());
    return 1;
  }
  // Facilities: single instance (the application id), URL opening, process
  // control, the self-updater and the key-value store.
  gtk::GtkPlatform platform;
  UpdateHost update_host(platform, executable);
  Dispatcher dispatcher;
  register_config_commands(dispatcher);
  codex_process::register_restart_command(dispatcher);
  auto updates = update::register_update_commands(dispatcher, update_host);
  Shell shell(platform, dispatcher, gtk::GtkPlatform::main_poster(), *data_dir);
  platform.set_events(&shell);

  // Building: both windows, then the setup step (tray icon and menu).
  const int code = platform.run(argc, argv, [&]() -> std::expected<void, std::string> {
    if (auto windows = platform.create_windows(); !windows)
      return windows;
    return shell.setup();
  });

  platform.set_events(nullptr);
  updates.reset();
  shell.shutdown();
  restart = platform.restart_requested();
  return code;
}

}  // namespace

int run(int argc, char** argv) {
  bool restart = false;
  // Taken now: an installed update replaces the file at this path, and a restart
  // must start the new one, not the replaced file the process still runs from.
  const auto exe = own_executable();
  const int code = run_app(argc, argv, exe, restart);
  if (restart) {
    // The single-instance name went with the application object, so the new
    // process becomes the running instance.
    if (!exe.empty())
      ::execv(exe.c_str(), argv);
  }
  return code;
}

}  // namespace ostrel::shell
