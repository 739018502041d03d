// The GTK backend's native handles, shared by its translation units only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/app_config.h"
#include "shell/platform/gtk/gtk_platform.h"
#include "shell/window_list.h"

namespace ostrel::shell::gtk {

// One window with its web view. The widgets belong to GTK; the window is never
// destroyed while the application runs, only hidden.
struct WebWindow {
  std::string label;
  const WindowConfig* config = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  PlatformEvents** events = nullptr;  // the shell, once set
};

// What the tray's fallback icon (XEmbed) needs; see gtk_tray.cpp.
struct TrayFallback {
  GtkPlatform::State* state;
  std::string icon_file;
  std::string tooltip;
};

struct GtkPlatform::State {
  GtkApplication* app = nullptr;
  PlatformEvents* events = nullptr;
  std::vector<std::unique_ptr<WebWindow>> windows;
  // Windows hidden at start are built when first placed or shown: the Linux tray reports no
  // hover, so the panel may never be shown at all, and its view and document cost memory.
  std::vector<const WindowConfig*> deferred;
  WebKitWebContext* context = nullptr;  // every view's, made with the windows
  WebKitWebView* first_view = nullptr;  // the view later ones are related to
  GtkWidget* tray_menu = nullptr;       // owned by the indicator once attached
  // The tray menu's check items, by id.
  std::vector<std::pair<std::string, GtkWidget*>> tray_checks;
  GObject* indicator = nullptr;
  std::unique_ptr<TrayFallback> tray_fallback;
  bool built = false;
  bool build_failed = false;
  bool restart = false;
  int exit_code = 0;

  // The window if it has been built; never builds one.
  WebWindow* find(std::string_view label) const { return find_window(windows, label); }
  // The window, built now if it was deferred.
  WebWindow* materialise(std::string_view label);
  [[nodiscard]] bool is_deferred(std::string_view label) const;
  ~State();
};

// What the web process may keep before it gives memory back (see create_windows).
inline constexpr unsigned kWebProcessMemoryLimitMiB = 80;

// Creates the window and its web view from its configuration row. A second
// window's view is related to the first so both share one web process.
[[nodiscard]] std::unique_ptr<WebWindow> create_web_window(GtkApplication* app,
                                                           const WindowConfig& config,
                                                           WebKitWebContext* context,
                                                           WebKitWebView* related,
                                                           PlatformEvents** events);

// Registers the ostrel:// scheme on the web context (once per process).
void register_page_scheme(WebKitWebContext* context);

// Dev builds: actions on the application's bus object that let tests drive the
// tray and close requests (there is no tray host under Xvfb).
void add_dev_controls(GtkPlatform::State& state);

// Dev builds: OSTREL_AUTOMATION=1 lets WebKitWebDriver drive the main window's
// page (the driver starts the program and hands it the inspector address).
[[nodiscard]] bool automation_requested();
void enable_automation(GtkPlatform::State& state, WebKitWebContext* context);

}  // namespace ostrel::shell::gtk
