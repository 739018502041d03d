/*
 * Routes platform events to the parts that answer them and owns the order in which those parts
 * start and stop. Page messages go to the bridge, which hands work to the executor and the runner;
 * tray and window events go to free functions that receive the shell's state as arguments.
 * Visibility changes go to the release logic, which asks the bridge about unanswered calls.
 * Teardown is reached from both a system quit and the destructor.
 */
#include "shell/shell.h"

#include "shell/embedded_files.h"
#include "shell/platform_commands.h"
#include "shell/store_commands.h"
#include "shell/tray_menu.h"
#include "shell/window_rules.h"
#include "surface/names.h"

namespace ostrel::shell {

// Members are built in the order the class declares them: the executor and runner before the
// bridge that uses them, and the bridge before the release logic whose callback reads it. The
// platform and the command set are held by reference and must outlive the shell.
Shell::Shell(Platform& platform, const commands::CommandSet& commands,
             std::filesystem::path data_dir, LoginItem login)
    : platform_(platform),
      commands_(commands),
      login_(std::move(login)),
      stores_(std::move(data_dir),
              [&platform](std::chrono::milliseconds delay, std::function<void()> task) {
                platform.run_later(delay, std::move(task));
              }),
      bridge_(platform, commands, executor_, runner_),
      release_(platform, [this] { return bridge_.unanswered(); }) {}

Shell::~Shell() {
  shutdown();
}

std::expected<void, Error> Shell::setup() {
  TrayOptions options{.icon_png = find_embedded(shell_resources(), "tray-template.png")->bytes,
                      .tooltip = kTrayTooltip,
                      .menu = tray_menu_entries(login_)};
  if (auto tray = platform_.create_tray(options); !tray)
    return tray;
  // The menu entries say which items can be checked, not whether they are, so the marks are set
  // once the tray exists.
  show_login_item_state(platform_, login_);
  show_repair_switch_state(platform_, stores_);
  release_.settle();
  return {};
}

void Shell::shutdown() {
  // Both stops join their threads, so no background task is still running when the stores are
  // flushed. A second call finds no thread left to join.
  executor_.stop();
  runner_.stop();
  stores_.flush();
}

void Shell::on_message(std::string_view label, std::string_view message,
                       std::function<void(std::string)> reply) {
  bridge_.handle(label, message, std::move(reply));
}

void Shell::on_close_requested(std::string_view label) {
  // The qualified name reaches the free function; an unqualified call would find this method
  // instead.
  ostrel::shell::on_close_requested(platform_, label);
}

void Shell::on_second_instance() {
  ostrel::shell::on_second_instance(platform_);
}

void Shell::on_reopen() {
  ostrel::shell::on_reopen(platform_);
}

void Shell::on_tray_menu(std::string_view id) {
  on_tray_menu_item(id, platform_, commands_, executor_, login_, stores_);
}

void Shell::on_tray_menu_opening() {
  // Either state may have changed since the menu was last open, so both marks are read afresh.
  show_login_item_state(platform_, login_);
  show_repair_switch_state(platform_, stores_);
}

void Shell::on_tray_pointer(const TrayPointerEvent& event) {
  ostrel::shell::on_tray_pointer(event, platform_, hover_);
}

void Shell::on_focus_changed(std::string_view label, bool focused) {
  platform_.emit_to(label, focused ? surface::kFocusEvent : surface::kBlurEvent, nullptr);
}

void Shell::on_visibility_changed(std::string_view label, bool visible) {
  release_.on_visibility_changed(label, visible);
}

void Shell::on_system_quit() {
  shutdown();
}

nlohmann::ordered_json Shell::kept_view_state(std::string_view label) {
  return view_state_.for_page(label);
}

void add_own_commands(commands::CommandSet& set, Platform& platform, store::StoreRegistry& stores,
                      WindowRelease& release, KeptViewState& kept) {
  add_store_commands(set, stores);
  add_platform_commands(set, platform);
  add_release_commands(set, release);
  add_view_state_commands(set, kept);
}

}  // namespace ostrel::shell
