#include "shell/tray_menu.h"

#include <string>

#include "shell/window_rules.h"

namespace ostrel::shell {
namespace {

void run_config_item(std::string command, std::string_view success_event, Platform& platform,
                     const Dispatcher& dispatcher, SerialExecutor& executor) {
  executor.post([command = std::move(command), success_event, &platform, &dispatcher] {
    CommandResult result = dispatcher.run_serial(command, nlohmann::json::object());
    platform.run_on_main([result = std::move(result), success_event, &platform] {
      if (result) {
        platform.emit_all(success_event, nullptr);
      } else {
        platform.emit_all(kConfigErrorEvent, result.error());
      }
      show_main_window(platform);
    });
  });
}

}  // namespace

void on_tray_menu_item(std::string_view id, Platform& platform, const Dispatcher& dispatcher,
                       SerialExecutor& executor) {
  if (id == "show" || id == "usage") {
    show_main_window(platform);
  } else if (id == "install") {
    run_config_item("install_codex_config", kConfigInstalledEvent, platform, dispatcher, executor);
  } else if (id == "clear") {
    run_config_item("clear_codex_config", kConfigClearedEvent, platform, dispatcher, executor);
  } else if (id == "quit") {
    platform.exit(0);
  }
}

}  // namespace ostrel::shell
