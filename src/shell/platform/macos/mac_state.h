// The macOS backend's native handles, shared by its Objective-C++ files only
// (ARC: the Objective-C members below are strong references).
#pragma once

#import <AppKit/AppKit.h>
#import <WebKit/WebKit.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/app_config.h"
#include "shell/bridge_script.h"
#include "shell/crash_backoff.h"
#include "shell/instance_claim.h"
#include "shell/platform/macos/mac_platform.h"
#include "shell/screen_space.h"
#include "shell/window_life.h"
#include "shell/window_list.h"

// A window that can take the focus. It remembers the mouse-down of the press under way,
// which a drag asked for by the page starts from.
@interface OstrelWindow : NSWindow
@property(nonatomic, strong) NSEvent* pressed;
@end

namespace ostrel::shell::macos {

// One window with its web view. Never closed while the application runs, only ordered
// out, until its view is released. AppKit keeps delegates weakly, so the window holds
// them here.
struct WebWindow {
  std::string label;
  const WindowConfig* config = nullptr;
  NSWindow* window = nil;
  WKWebView* view = nil;
  id delegate = nil;  // window, navigation and UI delegate in one object
  MacPlatform::State* state = nullptr;
  WKNavigation* loading = nil;  // the document's load, until it has finished
  CrashBackoff crashes;         // of its web content process
  bool reload_due = false;      // its process died and the reload waits out the back-off
};

// A window whose view was released while hidden; built again where it was.
struct ReleasedWindow {
  const WindowConfig* config = nullptr;
  NSRect frame = NSZeroRect;
};

struct MacPlatform::State {
  MacPlatform* platform = nullptr;
  PlatformEvents* events = nullptr;
  std::vector<std::unique_ptr<WebWindow>> windows;
  std::vector<ReleasedWindow> released;
  WindowLives lives;  // whether each has its document, the shows and events waiting for it
  id app_delegate = nil;
  id notification_delegate = nil;  // set at launch in a bundle
  NSStatusItem* status_item = nil;
  NSMenu* tray_menu = nil;
  id tray_target = nil;  // the menu's and the status button's target
  CFMessagePortRef instance_port = nullptr;
  dispatch_source_t terminate_signal = nil;
  bool build_failed = false;
  bool restart = false;
  int exit_code = 0;

  // The window if it is built; never builds one.
  WebWindow* find(std::string_view label) const { return find_window(windows, label); }
  // The window, built again now if its view was released.
  WebWindow* materialise(std::string_view label);
};

// Creates the window and its web view from its configuration row and starts loading
// its document. A window shares the web content process pool of one already built
// (`shared`, or nil).
[[nodiscard]] std::unique_ptr<WebWindow> create_web_window(const WindowConfig& config,
                                                           WKProcessPool* shared,
                                                           MacPlatform::State& state,
                                                           PageLoad load);

// Takes the window's view, delegates and message handler apart and closes the window,
// so that nothing keeps the view alive once the caller drops it.
void dismantle_web_window(WebWindow& w);

// The window's document has loaded: the events kept for it are delivered, then the
// show asked for meanwhile is done.
void document_loaded(WebWindow& w);

// The document failed to load: the show asked for is done all the same, so that the
// window does not stay away.
void document_failed(WebWindow& w);

// Becomes the notification center's delegate (in a bundle only).
void set_notification_delegate(MacPlatform::State& state);

// Brings the application forward, as far as the system allows.
void activate_application();

// A later launch lets the running instance take the activation it asks for (macOS 14's
// cooperative activation); nothing before 14, where activation is not asked of the
// active application.
void yield_activation_to_running_instance();

// The main menu: an Edit menu, so that the web views take ⌘C, ⌘A and the rest.
void install_main_menu();

// Serves the embedded interface document on our scheme.
[[nodiscard]] id<WKURLSchemeHandler> page_scheme_handler();

// Single instance: the first process owns a named port; a later one sends it a
// hand-over message and ends.
[[nodiscard]] InstanceClaim claim_single_instance(MacPlatform::State& state);
void release_single_instance(MacPlatform::State& state);

// AppKit's screens in the portable terms of screen_space.h.
[[nodiscard]] std::vector<ScreenFrame> screen_frames();
[[nodiscard]] double primary_screen_height();
[[nodiscard]] ScreenFrame frame_of(NSScreen* screen);

[[nodiscard]] NSString* ns_string(std::string_view text);

}  // namespace ostrel::shell::macos
