// The tray menu: its five items and what each one does.
#pragma once

#include <array>
#include <string_view>

#include "commands/command_set.h"
#include "shell/platform/platform.h"
#include "shell/serial_executor.h"

namespace ostrel::shell {

struct TrayMenuItem {
  std::string_view id;
  std::string_view text;
};

// Top to bottom, no separators, all enabled.
inline constexpr std::array<TrayMenuItem, 5> kTrayMenu{{
    {"show", "打开"},
    {"usage", "查看用量"},
    {"install", "安装 Codex 配置"},
    {"clear", "清除 Codex 配置"},
    {"quit", "退出"},
}};

inline constexpr std::string_view kTrayTooltip = "Ostrel";

// Acts on a chosen item; any other id does nothing. Install and clear run on the
// serial executor, so they never overlap a configuration command; their event and
// the main window follow on the main loop.
void on_tray_menu_item(std::string_view id, Platform& platform,
                       const commands::CommandSet& commands, SerialExecutor& executor);

}  // namespace ostrel::shell
