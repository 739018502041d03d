// A window of the configuration table with its web view: the injected bridge,
// the reply-capable message handler in the bridge's own content world, and the
// navigation rules.
// Apple APIs: NSWindow, NSPanel (NSWindowStyleMaskNonactivatingPanel),
// NSWindowDelegate, WKWebView, WKWebViewConfiguration, WKProcessPool, WKUserScript
// and WKContentWorld (initWithSource:...inContentWorld:, worldWithName:: macOS 11),
// WKScriptMessageHandlerWithReply with addScriptMessageHandlerWithReply:
// contentWorld:name: (macOS 11), WKWebView inspectable (macOS 13.3, checked at run
// time), WKNavigationDelegate (webViewWebContentProcessDidTerminate: 10.11),
// WKUIDelegate, NSWorkspace; removeAllScriptMessageHandlers (macOS 11) and NSWindow
// close when a view is released.
#include <cstdio>
#include <cstdlib>

#include "shell/bridge_script.h"
#include "shell/platform/macos/mac_state.h"
#include "shell/url_rule.h"

using ostrel::shell::PageLoad;
using ostrel::shell::PlatformEvents;
using ostrel::shell::macos::MacPlatform;
using ostrel::shell::macos::WebWindow;

namespace {

// Dev builds: OSTREL_DEV_TRACE_LOAD=1 prints "loaded <label>" once a window's document
// has finished loading (its scripts have run) and "released <label>" when its view is
// released, as on Linux.
void trace_load([[maybe_unused]] std::string_view what, [[maybe_unused]] const std::string& label) {
#if OSTREL_DEV
  const char* env = std::getenv("OSTREL_DEV_TRACE_LOAD");
  if (env != nullptr && std::string_view(env) == "1") {
    std::printf("%.*s %s\n", static_cast<int>(what.size()), what.data(), label.c_str());
    std::fflush(stdout);
  }
#endif
}

// The document's address, loaded into the view; the load is tracked until it finishes.
void load_page(WebWindow& w) {
  NSURL* page = [NSURL URLWithString:ostrel::shell::macos::ns_string(ostrel::shell::kPageUrl)];
  w.state->lives.loading(w.label);
  w.loading = [w.view loadRequest:[NSURLRequest requestWithURL:page]];
}

// The bridge in the page's world, with what the shell kept of the window's last view, and
// the channel to native code in a world of its own, which the page's scripts and every
// subframe cannot enter.
void add_page_scripts(WKUserContentController* content, const WebWindow& w, PageLoad load) {
  using ostrel::shell::macos::ns_string;
  WKContentWorld* world = [WKContentWorld worldWithName:ns_string(ostrel::shell::kBridgeWorld)];
  PlatformEvents* events = w.state != nullptr ? w.state->events : nullptr;
  const nlohmann::ordered_json kept =
      events != nullptr ? events->kept_view_state(w.label) : nlohmann::ordered_json();
  [content
      addUserScript:[[WKUserScript alloc] initWithSource:ns_string(ostrel::shell::bridge_script_for(
                                                             w.label, load, kept))
                                           injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                                        forMainFrameOnly:YES
                                          inContentWorld:[WKContentWorld pageWorld]]];
  [content addUserScript:[[WKUserScript alloc]
                               initWithSource:ns_string(ostrel::shell::bridge_channel_script())
                                injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                             forMainFrameOnly:YES
                               inContentWorld:world]];
}

void reload_after_crash(WebWindow& w) {
  w.reload_due = false;
  WKUserContentController* content = w.view.configuration.userContentController;
  [content removeAllUserScripts];
  add_page_scripts(content, w, PageLoad::reload);
  load_page(w);
}

}  // namespace

// Borderless windows refuse the keyboard focus unless told otherwise; the table
// says which window may take it.
@implementation OstrelWindow
- (BOOL)canBecomeKeyWindow {
  return YES;
}
- (BOOL)canBecomeMainWindow {
  return YES;
}
- (void)sendEvent:(NSEvent*)event {
  if (event.type == NSEventTypeLeftMouseDown)
    self.pressed = event;
  else if (event.type == NSEventTypeLeftMouseUp)
    self.pressed = nil;
  [super sendEvent:event];
}
@end

// The tray panel: shown under the status item without activating the application
// and without ever taking the focus.
@interface OstrelPanel : NSPanel
@end
@implementation OstrelPanel
- (BOOL)canBecomeKeyWindow {
  return NO;
}
- (BOOL)canBecomeMainWindow {
  return NO;
}
@end

@interface OstrelWebWindowDelegate : NSObject <NSWindowDelegate,
                                               WKNavigationDelegate,
                                               WKUIDelegate,
                                               WKScriptMessageHandlerWithReply>
@end

@implementation OstrelWebWindowDelegate {
 @public
  WebWindow* _window;
}

- (PlatformEvents*)events {
  return _window->state->events;
}

// Closing only hides: the shell hides the window, the close is refused.
- (BOOL)windowShouldClose:(NSWindow*)sender {
  if (PlatformEvents* events = [self events])
    events->on_close_requested(_window->label);
  return NO;
}

// The page's own window.close() is a close request like any other.
- (void)webViewDidClose:(WKWebView*)webView {
  if (PlatformEvents* events = [self events])
    events->on_close_requested(_window->label);
}

- (void)windowDidBecomeKey:(NSNotification*)notification {
  if (PlatformEvents* events = [self events])
    events->on_focus_changed(_window->label, true);
}

- (void)windowDidResignKey:(NSNotification*)notification {
  if (PlatformEvents* events = [self events])
    events->on_focus_changed(_window->label, false);
}

// The handler exists only in the bridge's own world, whose one script runs in the
// top frame only: the sender must still be the top frame of one of our pages.
- (void)userContentController:(WKUserContentController*)controller
      didReceiveScriptMessage:(WKScriptMessage*)message
                 replyHandler:(void (^)(id reply, NSString* error))replyHandler {
  NSString* page = message.frameInfo.request.URL.absoluteString;
  const bool own =
      message.frameInfo.mainFrame && page != nil && ostrel::shell::is_own_page(page.UTF8String);
  PlatformEvents* events = [self events];
  if (!own || events == nullptr) {
    replyHandler(nil, @"not allowed");
    return;
  }
  if (![message.body isKindOfClass:[NSString class]]) {
    replyHandler(nil, @"invalid bridge message");
    return;
  }
  NSString* body = message.body;
  events->on_message(_window->label, body.UTF8String, [replyHandler](std::string answer) {
    replyHandler(ostrel::shell::macos::ns_string(answer), nil);
  });
}

- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)action
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler {
  NSString* address = action.request.URL.absoluteString;
  const std::string url = address != nil ? address.UTF8String : "";
  if (action.targetFrame == nil) {
    // A link with target="_blank" opens in the system's handler; no window is created.
    if (action.navigationType == WKNavigationTypeLinkActivated &&
        ostrel::shell::opens_externally(url)) {
      [[NSWorkspace sharedWorkspace] openURL:action.request.URL];
    }
    decisionHandler(WKNavigationActionPolicyCancel);
    return;
  }
  decisionHandler(ostrel::shell::is_own_page(url) ? WKNavigationActionPolicyAllow
                                                  : WKNavigationActionPolicyCancel);
}

// The web content process died (a crash, or the system ended it): the view would stay
// blank. The document is loaded again with the store as it is, told that it is a
// reload, so that it does not configure and restart Codex as at the app's start; a
// process that keeps dying is reloaded after a growing wait (crash_backoff.h).
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView {
  WebWindow* w = _window;
  w->state->lives.loading(w->label);  // until the new document has loaded, events wait for it
  w->loading = nil;
  w->reload_due = true;
  const auto wait = w->crashes.on_crash(ostrel::shell::CrashBackoff::Clock::now());
  if (wait.count() == 0) {
    reload_after_crash(*w);
    return;
  }
  // Looked up again when the wait is over: the view may have been released meanwhile, and
  // one built again loads its own document.
  MacPlatform::State* state = w->state;
  state->platform->run_later(wait, [state, label = w->label] {
    if (WebWindow* again = state->find(label); again != nullptr && again->reload_due)
      reload_after_crash(*again);
  });
}

- (void)webView:(WKWebView*)webView didFinishNavigation:(WKNavigation*)navigation {
  trace_load("loaded", _window->label);
  ostrel::shell::macos::document_loaded(*_window);
}

// Only the document's own load counts: a navigation the policy cancelled fails too.
- (void)webView:(WKWebView*)webView
    didFailProvisionalNavigation:(WKNavigation*)navigation
                       withError:(NSError*)error {
  if (navigation == _window->loading)
    ostrel::shell::macos::document_failed(*_window);
}

- (void)webView:(WKWebView*)webView
    didFailNavigation:(WKNavigation*)navigation
            withError:(NSError*)error {
  if (navigation == _window->loading)
    ostrel::shell::macos::document_failed(*_window);
}

@end

namespace ostrel::shell::macos {
namespace {

constexpr std::string_view kHandlerName = "ostrel";

WKWebViewConfiguration* view_configuration(const WebWindow& w, WKProcessPool* shared,
                                           id<WKScriptMessageHandlerWithReply> handler,
                                           PageLoad load) {
  WKWebViewConfiguration* config = [[WKWebViewConfiguration alloc] init];
  if (shared != nil)
    config.processPool = shared;
  [config setURLSchemeHandler:page_scheme_handler() forURLScheme:ns_string(kScheme)];
  WKUserContentController* content = config.userContentController;
  add_page_scripts(content, w, load);
  WKContentWorld* world = [WKContentWorld worldWithName:ns_string(kBridgeWorld)];
  [content addScriptMessageHandlerWithReply:handler
                               contentWorld:world
                                       name:ns_string(kHandlerName)];
  config.preferences.javaScriptCanOpenWindowsAutomatically = NO;
  return config;
}

NSWindow* make_window(const WindowConfig& config) {
  const NSRect frame = NSMakeRect(0, 0, config.width, config.height);
  NSWindowStyleMask style = NSWindowStyleMaskBorderless;
  if (config.resizable)
    style |= NSWindowStyleMaskResizable;
  if (!config.can_focus) {
    OstrelPanel* panel =
        [[OstrelPanel alloc] initWithContentRect:frame
                                       styleMask:style | NSWindowStyleMaskNonactivatingPanel
                                         backing:NSBackingStoreBuffered
                                           defer:NO];
    panel.hidesOnDeactivate = NO;  // the application is rarely active
    panel.becomesKeyOnlyIfNeeded = YES;
    return panel;
  }
  // Miniaturizable so a minimise request from the page has something to undo.
  return [[OstrelWindow alloc] initWithContentRect:frame
                                         styleMask:style | NSWindowStyleMaskMiniaturizable
                                           backing:NSBackingStoreBuffered
                                             defer:NO];
}

void apply_config(NSWindow* window, const WindowConfig& config) {
  window.title = ns_string(config.title);
  window.releasedWhenClosed = NO;
  window.hasShadow = YES;
  window.opaque = YES;
  if (config.always_on_top)
    window.level = NSFloatingWindowLevel;
  // Every window may appear over a full-screen app; one that is not on every Space comes
  // to the Space the user is on rather than taking the user back to where it was.
  NSWindowCollectionBehavior behaviour = NSWindowCollectionBehaviorFullScreenAuxiliary;
  if (config.all_workspaces)
    behaviour |= NSWindowCollectionBehaviorCanJoinAllSpaces;
  else
    behaviour |= NSWindowCollectionBehaviorMoveToActiveSpace;
  if (config.skip_taskbar)
    behaviour |= NSWindowCollectionBehaviorIgnoresCycle;
  window.collectionBehavior = behaviour;
  if (config.centred) {
    // The exact centre of the screen with the menu bar, not AppKit's "center"
    // (which sits higher).
    NSScreen* screen = [NSScreen mainScreen];
    if (screen != nil) {
      const NSRect area = screen.visibleFrame;
      [window setFrameOrigin:NSMakePoint(NSMidX(area) - config.width / 2.0,
                                         NSMidY(area) - config.height / 2.0)];
    }
  }
}

}  // namespace

std::unique_ptr<WebWindow> create_web_window(const WindowConfig& config, WKProcessPool* shared,
                                             MacPlatform::State& state, PageLoad load) {
  auto w = std::make_unique<WebWindow>();
  w->label = std::string(config.label);
  w->config = &config;
  w->state = &state;
  OstrelWebWindowDelegate* delegate = [[OstrelWebWindowDelegate alloc] init];
  delegate->_window = w.get();
  w->delegate = delegate;

  w->window = make_window(config);
  apply_config(w->window, config);
  w->window.delegate = delegate;

  WKWebViewConfiguration* view_config = view_configuration(*w, shared, delegate, load);
  w->view = [[WKWebView alloc] initWithFrame:w->window.contentView.bounds
                               configuration:view_config];
  w->view.autoresizingMask = NSViewWidthSizable | NSViewHeightSizable;
  w->view.navigationDelegate = delegate;
  w->view.UIDelegate = delegate;
  // The Web Inspector (right click, Inspect Element) in development builds only.
  if (@available(macOS 13.3, *))
    w->view.inspectable = OSTREL_DEV != 0;
  w->window.contentView = w->view;
  load_page(*w);
  return w;
}

// The content controller holds the handler, and WebKit may hold the controller past the
// view: removed, the delegate can no longer be called for a window that is gone.
void dismantle_web_window(WebWindow& w) {
  [w.view.configuration.userContentController removeAllScriptMessageHandlers];
  w.view.navigationDelegate = nil;
  w.view.UIDelegate = nil;
  w.window.delegate = nil;
  w.window.contentView = nil;
  [w.window close];
  trace_load("released", w.label);
}

}  // namespace ostrel::shell::macos
