/*
 * Builds the tray's entries from `kTrayMenu` and carries out the chosen one. Install and clear run
 * on the serial executor and come back to the main loop with their result, while the check items
 * are switched directly. After a switch the mark is read back from its source and not assumed.
 * Failures of both kinds are sent as the same error event and bring up the main window.
 */
#include "shell/tray_menu.h"

#include <string>

#include "shell/window_rules.h"
#include "store/pages_store.h"
#include "surface/names.h"

namespace ostrel::shell {
namespace {

void run_config_item(std::string_view command, std::string_view success_event, Platform& platform,
                     const commands::CommandSet& commands, SerialExecutor& executor) {
  // The names are captured as views and the platform and commands by reference, so all of them
  // must stay valid until the task has run.
  executor.post([command, success_event, &platform, &commands] {
    // Goes through the same command set as a page's call, with no arguments and `tray` as the
    // window label.
    commands::CommandResult result = commands.call(command, nlohmann::json::object(),
                                                   commands::CallContext{.window_label = "tray"});
    // Events and windows belong to the main loop, so the result is moved there before the platform
    // is asked to do more.
    platform.run_on_main([result = std::move(result), success_event, &platform] {
      if (result) {
        platform.emit_all(success_event, nullptr);
      } else {
        platform.emit_all(surface::kConfigErrorEvent, result.error().text);
      }
      // Shown on success and failure alike, after the event has been emitted.
      show_main_window(platform);
    });
  });
}

// A switch that failed says why in the main window.
void report_switch_failure(Platform& platform, const std::string& text) {
  platform.emit_all(surface::kConfigErrorEvent, text);
  show_main_window(platform);
}

void switch_login_item(Platform& platform, const LoginItem& login) {
  auto on = login.enabled();
  // A state that cannot be read cannot be inverted, so nothing is switched and the read error
  // becomes the outcome.
  std::expected<void, commands::Rejection> switched =
      on ? login.set_enabled(!*on) : std::unexpected(on.error());
  // Done before the failure test, so that after a refused switch the mark still shows what the
  // system has.
  show_login_item_state(platform, login);
  if (!switched)
    report_switch_failure(platform, switched.error().text);
}

void switch_repair(Platform& platform, store::StoreRegistry& stores) {
  auto switched = store::set_repair_switch(stores, !store::repair_switch_on(stores));
  // Read back from the store whether or not the write succeeded, for the same reason as the login
  // item.
  show_repair_switch_state(platform, stores);
  if (!switched)
    report_switch_failure(platform, store::message(switched.error()));
}

}  // namespace

std::vector<TrayMenuEntry> tray_menu_entries(const LoginItem& login) {
  std::vector<TrayMenuEntry> entries;
  for (const auto& item : kTrayMenu) {
    // Only the autostart entry depends on the system: seven entries where a login item is
    // available, six elsewhere.
    if (item.id != kAutostartItem || login.available())
      entries.push_back({item.id, item.text, item.check});
  }
  return entries;
}

void show_login_item_state(Platform& platform, const LoginItem& login) {
  // Matches the filter in `tray_menu_entries`: without a login item the menu has no such entry to
  // mark.
  if (!login.available())
    return;
  auto on = login.enabled();
  platform.set_tray_item_checked(kAutostartItem, on && *on);
}

void show_repair_switch_state(Platform& platform, store::StoreRegistry& stores) {
  platform.set_tray_item_checked(kRepairItem, store::repair_switch_on(stores));
}

void on_tray_menu_item(std::string_view id, Platform& platform,
                       const commands::CommandSet& commands, SerialExecutor& executor,
                       const LoginItem& login, store::StoreRegistry& stores) {
  if (id == "show" || id == "usage") {
    show_main_window(platform);
  } else if (id == "install") {
    run_config_item(surface::kInstallCodexConfig, surface::kConfigInstalledEvent, platform,
                    commands, executor);
  } else if (id == "clear") {
    run_config_item(surface::kClearCodexConfig, surface::kConfigClearedEvent, platform, commands,
                    executor);
  } else if (id == kRepairItem) {
    switch_repair(platform, stores);
  } else if (id == kAutostartItem && login.available()) {
    switch_login_item(platform, login);
  } else if (id == "quit") {
    platform.exit(0);
  }
}

}  // namespace ostrel::shell
