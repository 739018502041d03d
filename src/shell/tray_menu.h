// The tray menu: its items and what each one does.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "commands/command_set.h"
#include "shell/platform/platform.h"
#include "shell/serial_executor.h"
#include "store/key_value_store.h"

namespace ostrel::shell {

struct TrayMenuItem {
  std::string_view id;
  std::string_view text;
  bool check = false;
};

inline constexpr std::string_view kRepairItem = "autorepair";
inline constexpr std::string_view kAutostartItem = "autostart";

// Top to bottom, no separators, all enabled. "自动恢复 Codex 接入" and "开机启动" are
// check items.
inline constexpr std::array<TrayMenuItem, 7> kTrayMenu{{
    {"show", "打开"},
    {"usage", "查看用量"},
    {"install", "安装 Codex 配置"},
    {"clear", "清除 Codex 配置"},
    {kRepairItem, "自动恢复 Codex 接入", true},
    {kAutostartItem, "开机启动", true},
    {"quit", "退出"},
}};

inline constexpr std::string_view kTrayTooltip = "Ostrel";

// The menu as the tray shows it: the start-at-login item only where there is one.
[[nodiscard]] std::vector<TrayMenuEntry> tray_menu_entries(const LoginItem& login);

// Marks the start-at-login item as the system has it now (unmarked when that cannot
// be read).
void show_login_item_state(Platform& platform, const LoginItem& login);

// Marks the repair item as the store has it now.
void show_repair_switch_state(Platform& platform, store::StoreRegistry& stores);

// Acts on a chosen item; any other id does nothing. Install and clear run on the
// serial executor, so they never overlap a configuration command; their event and
// the main window follow on the main loop. The check items are switched at once (a
// small file or a system call); a failure goes where the configuration items'
// failures go: the main window's status line.
void on_tray_menu_item(std::string_view id, Platform& platform,
                       const commands::CommandSet& commands, SerialExecutor& executor,
                       const LoginItem& login, store::StoreRegistry& stores);

}  // namespace ostrel::shell
