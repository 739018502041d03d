// The macOS backend's native handles, shared by its Objective-C++ files only
// (ARC: the Objective-C members below are strong references).
#pragma once

#import <AppKit/AppKit.h>
#import <WebKit/WebKit.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/app_config.h"
#include "shell/platform/macos/mac_platform.h"
#include "shell/screen_space.h"
#include "shell/window_list.h"

namespace ostrel::shell::macos {

// One window with its web view. Never closed while the application runs, only
// ordered out. AppKit keeps delegates weakly, so the window holds them here.
struct WebWindow {
  std::string label;
  NSWindow* window = nil;
  WKWebView* view = nil;
  id delegate = nil;                  // window, navigation and UI delegate in one object
  PlatformEvents** events = nullptr;  // the shell, once set
};

struct MacPlatform::State {
  MacPlatform* platform = nullptr;
  PlatformEvents* events = nullptr;
  std::vector<std::unique_ptr<WebWindow>> windows;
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

  WebWindow* find(std::string_view label) const { return find_window(windows, label); }
};

// Creates the window and its web view from its configuration row. The second
// window shares the first one's web content process pool (`shared`, or nil).
[[nodiscard]] std::unique_ptr<WebWindow> create_web_window(const WindowConfig& config,
                                                           WKProcessPool* shared,
                                                           PlatformEvents** events);

// Becomes the notification center's delegate (in a bundle only).
void set_notification_delegate(MacPlatform::State& state);

// Brings the application forward, as far as the system allows.
void activate_application();

// The main menu: an Edit menu, so that the web views take ⌘C, ⌘A and the rest.
void install_main_menu();

// Serves the embedded interface document on our scheme.
[[nodiscard]] id<WKURLSchemeHandler> page_scheme_handler();

// Single instance: the first process owns a named port; a later one sends it a
// hand-over message and ends.
enum class InstanceClaim { first, handed_over, unreachable };
[[nodiscard]] InstanceClaim claim_single_instance(MacPlatform::State& state);
void release_single_instance(MacPlatform::State& state);

// AppKit's screens in the portable terms of screen_space.h.
[[nodiscard]] std::vector<ScreenFrame> screen_frames();
[[nodiscard]] double primary_screen_height();
[[nodiscard]] ScreenFrame frame_of(NSScreen* screen);

[[nodiscard]] NSString* ns_string(std::string_view text);

}  // namespace ostrel::shell::macos
