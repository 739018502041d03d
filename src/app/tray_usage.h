// The week's usage as the tray menu's first line where the tray has no hover panel (Linux):
// the panel's words and numbers in one line, from what the shell kept of the last sync.
#pragma once

#include <string>

#include "shell/view_state.h"

namespace ostrel::app {

// "未登录 · 打开主窗口授权" once the main window said it is signed out; "本周用量 · 同步中…"
// before the first sync; "用量获取失败" for a failed one with no record to show, and
// "本周用量 · 暂无数据" for a sync that brought none; else "<plan> · 剩余 <tokens> · <percent>",
// followed by " · 同步失败" when the last sync could not renew it.
[[nodiscard]] std::string tray_usage_line(const shell::KeptViewState& kept);

}  // namespace ostrel::app
