// The application and its event loop: NSApplication with the accessory policy,
// reopen and quit requests, SIGTERM, scheduling on the main queue, URL opening.
// Apple APIs: NSApplication, NSApplicationDelegate, NSEvent, NSWorkspace, NSMenu,
// libdispatch (dispatch_async, dispatch_after, dispatch signal sources), NSRunningApplication;
// all available on macOS 10.15. NSApplication activate and yieldActivationToApplication:
// (macOS 14) are looked up at run time.
#include <objc/message.h>

#include <csignal>
#include <cstdio>

#include "shell/messages.h"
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
  std::fprintf(stderr, "error while building Ostrel: %s\n", message(built.error()).c_str());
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

// The system's quit request (the quit Apple event of a logout, restart or shutdown, the
// Dock's Quit). Cancelling it would cancel the user's logout: the answer waits for the
// final save, then lets AppKit end the process (which calls exit(), run() never returns).
- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
  MacPlatform::State* state = _state;
  dispatch_async(dispatch_get_main_queue(), ^{
    if (state->events != nullptr)
      state->events->on_system_quit();
    [NSApp replyToApplicationShouldTerminate:YES];
  });
  return NSTerminateLater;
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

void activate_application() {
  // From macOS 14 activation is a request the system may refuse or defer, and
  // activateIgnoringOtherApps: no longer forces it; activate replaces it. Called by name:
  // the SDKs before 14 do not declare it.
  SEL activate = NSSelectorFromString(@"activate");
  if ([NSApp respondsToSelector:activate])
    reinterpret_cast<void (*)(id, SEL)>(objc_msgSend)(NSApp, activate);
  else
    [NSApp activateIgnoringOtherApps:YES];
}

void yield_activation_to_running_instance() {
  SEL yield = NSSelectorFromString(@"yieldActivationToApplication:");
  if (![NSApp respondsToSelector:yield])
    return;
  const pid_t self = NSProcessInfo.processInfo.processIdentifier;
  for (NSRunningApplication* running in
       [NSRunningApplication runningApplicationsWithBundleIdentifier:ns_string(kIdentifier)]) {
    if (running.processIdentifier != self)
      reinterpret_cast<void (*)(id, SEL, id)>(objc_msgSend)(NSApp, yield, running);
  }
}

void install_main_menu() {
  // The first item is the application's menu, the second the Edit menu; their actions
  // go to the first responder, the focused web view.
  NSMenu* main = [[NSMenu alloc] initWithTitle:@""];
  [main addItem:[[NSMenuItem alloc] initWithTitle:@"Ostrel" action:nil keyEquivalent:@""]];
  main.itemArray.firstObject.submenu = [[NSMenu alloc] initWithTitle:@"Ostrel"];
  NSMenu* edit = [[NSMenu alloc] initWithTitle:@"编辑"];
  const struct {
    NSString* title;
    SEL action;
    NSString* key;
  } items[] = {
      {@"撤销", NSSelectorFromString(@"undo:"), @"z"},
      {@"重做", NSSelectorFromString(@"redo:"), @"Z"},
      {@"剪切", @selector(cut:), @"x"},
      {@"拷贝", @selector(copy:), @"c"},
      {@"粘贴", @selector(paste:), @"v"},
      {@"全选", @selector(selectAll:), @"a"},
  };
  for (const auto& item : items)
    [edit addItem:[[NSMenuItem alloc] initWithTitle:item.title
                                             action:item.action
                                      keyEquivalent:item.key]];
  NSMenuItem* edit_item = [[NSMenuItem alloc] initWithTitle:@"编辑" action:nil keyEquivalent:@""];
  edit_item.submenu = edit;
  [main addItem:edit_item];
  NSApp.mainMenu = main;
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
    set_notification_delegate(*state_);
    install_main_menu();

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

std::expected<void, Error> MacPlatform::open_url(const std::string& url) {
  NSURL* address = [NSURL URLWithString:ns_string(url)];
  if (address != nil && [[NSWorkspace sharedWorkspace] openURL:address])
    return {};
  return std::unexpected(Error{Code::open_url_failed, url, "系统没有可以打开它的程序"});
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
