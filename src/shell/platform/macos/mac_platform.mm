// The application and its event loop: NSApplication with the accessory policy,
// reopen and quit requests, SIGTERM, scheduling on the main queue, URL opening.
// Apple APIs: NSApplication, NSApplicationDelegate, NSEvent, NSWorkspace,
// WKWebView evaluateJavaScript, libdispatch (dispatch_async, dispatch_after,
// dispatch signal sources); all available on macOS 10.15.
#include <csignal>
#include <cstdio>

#include "shell/platform/macos/mac_state.h"

using ostrel::shell::macos::MacPlatform;

@interface OstrelAppDelegate : NSObject <NSApplicationDelegate>
@end

@implementation OstrelAppDelegate {
 @public
  MacPlatform::State* _state;
  const MacPlatform::BuildStep* _build;
}

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
  auto built = (*_build)();
  if (built)
    return;
  std::fprintf(stderr, "error while building Ostrel: %s\n", built.error().c_str());
  _state->build_failed = true;
  for (auto& w : _state->windows)
    [w->window orderOut:nil];
  _state->windows.clear();
  _state->platform->exit(1);
}

// A click on the app in the Finder or the Dock while it runs.
- (BOOL)applicationShouldHandleReopen:(NSApplication*)sender hasVisibleWindows:(BOOL)visible {
  if (_state->events != nullptr)
    _state->events->on_reopen();
  return NO;  // the rule has done what there is to do
}

// The system's quit request (the quit Apple event, the Dock's Quit). AppKit's own
// termination would call exit() before run() returns, skipping the stores' final
// save: the loop ends through the same path as the tray's quit instead.
- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
  _state->platform->exit(0);
  return NSTerminateCancel;
}

- (BOOL)applicationShouldTerminateAfterLastWindowClosed:(NSApplication*)sender {
  return NO;
}

@end

namespace ostrel::shell::macos {

NSString* ns_string(std::string_view text) {
  return [[NSString alloc] initWithBytes:text.data()
                                  length:text.size()
                                encoding:NSUTF8StringEncoding];
}

WebWindow* MacPlatform::State::find(std::string_view label) const {
  for (const auto& w : windows) {
    if (w->label == label)
      return w.get();
  }
  return nullptr;
}

MacPlatform::MacPlatform() : state_(std::make_unique<State>()) {
  state_->platform = this;
}

MacPlatform::~MacPlatform() = default;

void MacPlatform::set_events(PlatformEvents* events) {
  state_->events = events;
}

int MacPlatform::run(int, char**, const BuildStep& build) {
  @autoreleasepool {
    NSApplication* app = [NSApplication sharedApplication];
    switch (claim_single_instance(*state_)) {
      case InstanceClaim::first:
        break;
      case InstanceClaim::handed_over:
        return 0;
      case InstanceClaim::unreachable:
        std::fprintf(stderr, "error while building Ostrel: the running instance does not answer\n");
        return 1;
    }
    // No Dock icon, also when the program runs outside its bundle (LSUIElement
    // says the same for the bundle).
    [app setActivationPolicy:NSApplicationActivationPolicyAccessory];
    OstrelAppDelegate* delegate = [[OstrelAppDelegate alloc] init];
    delegate->_state = state_.get();
    delegate->_build = &build;
    state_->app_delegate = delegate;
    app.delegate = delegate;

    // launchd's quit request (shutdown, `kill`) ends the loop like the tray's quit.
    std::signal(SIGTERM, SIG_IGN);
    state_->terminate_signal =
        dispatch_source_create(DISPATCH_SOURCE_TYPE_SIGNAL, SIGTERM, 0, dispatch_get_main_queue());
    MacPlatform* platform = this;
    dispatch_source_set_event_handler(state_->terminate_signal, ^{
      platform->exit(0);
    });
    dispatch_resume(state_->terminate_signal);

    [app run];

    dispatch_source_cancel(state_->terminate_signal);
    std::signal(SIGTERM, SIG_DFL);
    if (state_->status_item != nil)
      [[NSStatusBar systemStatusBar] removeStatusItem:state_->status_item];
    for (auto& w : state_->windows)
      [w->window orderOut:nil];
    // Before a restart's exec: the new process must be able to take the port's name.
    release_single_instance(*state_);
    app.delegate = nil;
  }
  return state_->build_failed ? 1 : state_->exit_code;
}

bool MacPlatform::restart_requested() const {
  return state_->restart;
}

namespace {

void emit_in(WKWebView* view, std::string_view event, const nlohmann::json& payload) {
  using nlohmann::json;
  const auto replace = json::error_handler_t::replace;
  // Event name and payload go in as JSON literals; ASCII-only output keeps the
  // script free of line separators.
  const std::string script = "window.__OSTREL_EMIT__&&window.__OSTREL_EMIT__(" +
                             json(std::string(event)).dump(-1, ' ', true, replace) + "," +
                             payload.dump(-1, ' ', true, replace) + ")";
  [view evaluateJavaScript:ns_string(script) completionHandler:nil];
}

}  // namespace

void MacPlatform::emit_all(std::string_view event, const nlohmann::json& payload) {
  for (const auto& w : state_->windows)
    emit_in(w->view, event, payload);
}

void MacPlatform::emit_to(std::string_view label, std::string_view event,
                          const nlohmann::json& payload) {
  if (WebWindow* w = state_->find(label))
    emit_in(w->view, event, payload);
}

void MacPlatform::run_on_main(std::function<void()> task) {
  auto shared = std::make_shared<std::function<void()>>(std::move(task));
  dispatch_async(dispatch_get_main_queue(), ^{
    (*shared)();
  });
}

void MacPlatform::run_later(std::chrono::milliseconds delay, std::function<void()> task) {
  auto shared = std::make_shared<std::function<void()>>(std::move(task));
  const auto when = dispatch_time(
      DISPATCH_TIME_NOW, std::chrono::duration_cast<std::chrono::nanoseconds>(delay).count());
  dispatch_after(when, dispatch_get_main_queue(), ^{
    (*shared)();
  });
}

std::expected<void, std::string> MacPlatform::open_url(const std::string& url) {
  NSURL* address = [NSURL URLWithString:ns_string(url)];
  if (address != nil && [[NSWorkspace sharedWorkspace] openURL:address])
    return {};
  return std::unexpected("无法打开 " + url + "：系统没有可以打开它的程序");
}

void MacPlatform::exit(int code) {
  state_->exit_code = code;
  [NSApp stop:nil];
  // stop: takes effect once the loop has handled an event: give it one, in case
  // this runs from a dispatched block rather than from an event.
  NSEvent* wake = [NSEvent otherEventWithType:NSEventTypeApplicationDefined
                                     location:NSZeroPoint
                                modifierFlags:0
                                    timestamp:0
                                 windowNumber:0
                                      context:nil
                                      subtype:0
                                        data1:0
                                        data2:0];
  [NSApp postEvent:wake atStart:YES];
}

void MacPlatform::restart() {
  state_->restart = true;
  exit(0);
}

}  // namespace ostrel::shell::macos

namespace ostrel::shell {

std::unique_ptr<Backend> make_backend() {
  return std::make_unique<macos::MacPlatform>();
}

}  // namespace ostrel::shell
