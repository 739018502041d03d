#include "shell/tray_menu.h"

#include <string>

#include "shell/window_rules.h"
#include "surface/names.h"

namespace ostrel::shell {
namespace {

void run_config_item(std::string_view command, std::string_view success_event, Platform& platform,
                     const commands::CommandSet& commands, SerialExecutor& executor) {
  executor.post([command, success_event, &platform, &commands] {
    commands::CommandResult result = commands.call(command, nlohmann::json::object(),
                                                   commands::CallContext{.window_label = "tray"});
    platform.run_on_main([result = std::move(result), success_event, &platform] {
      if (result) {
        platform.emit_all(success_event, nullptr);
      } else {
        platform.emit_all(surface::kConfigErrorEvent, result.error());
      }
      show_main_window(platform);
    });
  });
}

}  // namespace

void on_tray_menu_item(std::string_view id, Platform& platform,
                       const commands::CommandSet& commands, SerialExecutor& executor) {
  if (id == "show" || id == "usage") {
    show_main_window(platform);
  } else if (id == "install") {
    run_config_item(surface::kInstallCodexConfig, surface::kConfigInstalledEvent, platform,
                    commands, executor);
  } else if (id == "clear") {
    run_config_item(surface::kClearCodexConfig, surface::kConfigClearedEvent, platform, commands,
                    executor);
  } else if (id == "quit") {
    platform.exit(0);
  }
}

}  // namespace ostrel::shell
