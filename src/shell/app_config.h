// The compiled-in configuration of the desktop shell: identity, the two windows
// and the settings of its facilities. Nothing is read from disk at start-up.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "product/product.h"

namespace ostrel::shell {

using product::kIdentifier;
using product::kProductName;
inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kTrayPanelLabel = "tray-panel";
// The interface document, served by the shell's own scheme.
inline constexpr std::string_view kScheme = "ostrel";
inline constexpr std::string_view kPageOrigin = "ostrel://localhost";
inline constexpr std::string_view kPageUrl = "ostrel://localhost/index.html";
// The document's ground (interface/src/styles/base.css, --bg), shown while it loads.
inline constexpr std::string_view kPageBackground = "#f3f1ec";

struct WindowConfig {
  std::string_view label;
  std::string_view title;
  int width;  // logical pixels
  int height;
  bool centred;
  bool visible_at_start;
  bool focus_when_shown;
  bool can_focus;
  bool resizable;
  bool decorations;
  bool always_on_top;
  bool all_workspaces;
  bool skip_taskbar;
};

// Created in this order when the application is built.
inline constexpr std::array<WindowConfig, 2> kWindows{{
    {.label = kMainLabel,
     .title = "Ostrel",
     .width = 320,
     .height = 268,
     .centred = true,
     .visible_at_start = true,
     .focus_when_shown = true,
     .can_focus = true,
     .resizable = false,
     .decorations = false,
     .always_on_top = false,
     .all_workspaces = false,
     .skip_taskbar = false},
    {.label = kTrayPanelLabel,
     .title = "Ostrel Usage",
     .width = 260,
     .height = 118,
     .centred = false,
     .visible_at_start = false,
     .focus_when_shown = false,
     .can_focus = false,
     .resizable = false,
     .decorations = false,
     .always_on_top = true,
     .all_workspaces = true,
     .skip_taskbar = true},
}};

}  // namespace ostrel::shell
