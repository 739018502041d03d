// The GTK backend's native handles, shared by its translation units only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/app_config.h"
#include "shell/bridge_script.h"
#include "shell/crash_backoff.h"
#include "shell/platform/gtk/gtk_platform.h"
#include "shell/window_life.h"
#include "shell/window_list.h"

namespace ostrel::shell::gtk {

// One window with its web view. The widgets belong to GTK; the window is hidden when
// closed, and destroyed only when its view is released (State::release).
struct WebWindow {
  std::string label;
  const WindowConfig* config = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  GtkPlatform::State* state = nullptr;
  CrashBackoff crashes;     // of its web process
  bool reload_due = false;  // its web process died and the reload waits out the back-off
};

// What the tray's fallback icon (XEmbed) needs; see gtk_tray.cpp.
struct TrayFallback {
  GtkPlatform::State* state;
  std::string icon_file;
  std::string tooltip;
};

// A window whose view is built when it is first needed: hidden at start, or released.
struct UnbuiltWindow {
  const WindowConfig* config;
  PageLoad load;
};

struct GtkPlatform::State {
  GtkApplication* app = nullptr;
  PlatformEvents* events = nullptr;
  std::vector<std::unique_ptr<WebWindow>> windows;
  // Windows hidden at start are built when first placed or shown: the Linux tray reports no
  // hover, so the panel may never be shown at all, and its view and document cost memory.
  std::vector<UnbuiltWindow> unbuilt;
  WindowLives lives;  // whether each has its document, the shows and events waiting for it
  // Every view's; made with the first view and let go with the last, which ends the
  // engine's network process (its web process ends with the last view of its own).
  WebKitWebContext* context = nullptr;
  WebKitWebView* first_view = nullptr;  // the view later ones are related to
  GtkWidget* tray_menu = nullptr;       // owned by the indicator once attached
  GtkWidget* tray_usage = nullptr;      // the menu's first item: the week's usage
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
  // The window, built now if it was not.
  WebWindow* materialise(std::string_view label);
  [[nodiscard]] bool is_unbuilt(std::string_view label) const;
  // Builds a window's view and shows it at once: the windows shown at start.
  void build_shown(const WindowConfig& config);
  // Destroys a hidden window and its view; it is built again, reloaded, when needed.
  void release(std::string_view label);
  // An event for one window: delivered if its document has loaded, else kept if it is
  // of a kept kind.
  void emit(std::string_view label, std::string_view event, const nlohmann::json& payload);
  ~State();

 private:
  WebWindow* build(const WindowConfig& config, PageLoad load);
};

// What the web process may keep before it gives memory back (see create_windows).
inline constexpr unsigned kWebProcessMemoryLimitMiB = 80;

// Creates the window and its web view from its configuration row, its document loaded
// as `load` says. A second window's view is related to `related` so both share one web
// process; without one, the view gets `context`.
[[nodiscard]] std::unique_ptr<WebWindow> create_web_window(GtkPlatform::State& state,
                                                           const WindowConfig& config,
                                                           PageLoad load, WebKitWebView* related);

// Carries out a show: GTK has no ordering without focus beside a plain show, and the panel's
// window cannot take the focus anyway.
void order_in(WebWindow& w, ShowRequest how);

// Runs an event's script in a view's document.
void emit_in(WebKitWebView* view, std::string_view event, const nlohmann::json& payload,
             EmitKind kind);

// OSTREL_DEV_TRACE_LOAD=1: "loaded <label>" when a window's document has loaded,
// "released <label>" when its view is released, on stdout.
[[nodiscard]] bool tracing();
void trace_window(std::string_view what, std::string_view label);

// Opens a link in the system's handler for it, in the user's environment (without the
// variables set for our own drawing).
bool launch_uri(const std::string& uri, GError** error);

// Registers the ostrel:// scheme on a web context.
void register_page_scheme(WebKitWebContext* context);

// Dev builds: actions on the application's bus object that let tests drive the
// tray and close requests (there is no tray host under Xvfb).
void add_dev_controls(GtkPlatform::State& state);

// Dev builds: OSTREL_AUTOMATION=1 lets WebKitWebDriver drive the main window's
// page (the driver starts the program and hands it the inspector address).
[[nodiscard]] bool automation_requested();
void enable_automation(GtkPlatform::State& state, WebKitWebContext* context);

}  // namespace ostrel::shell::gtk
