// The status item in the menu bar: the template glyph, its tooltip, the menu on a
// right click (or control-click), the main window on a left click, and the hover
// panel through a tracking area on the status item's button.
// Apple APIs: NSStatusBar, NSStatusItem and its button (10.10), NSMenu,
// NSMenuDelegate, NSImage (template), NSTrackingArea, NSEvent; all available on
// macOS 10.15.
#include "shell/platform/macos/mac_state.h"

using ostrel::shell::MouseButton;
using ostrel::shell::TrayPointerEvent;
using ostrel::shell::TrayPointerKind;
using ostrel::shell::macos::MacPlatform;

@interface OstrelTrayTarget : NSObject <NSMenuDelegate>
@end

@implementation OstrelTrayTarget {
 @public
  MacPlatform::State* _state;
}

- (void)chooseItem:(NSMenuItem*)item {
  NSString* id_text = item.representedObject;
  if (_state->events != nullptr && id_text != nil)
    _state->events->on_tray_menu(id_text.UTF8String);
}

// The button's rectangle on its screen, in physical pixels.
- (ostrel::shell::TrayIconRect)iconRect {
  NSStatusBarButton* button = _state->status_item.button;
  NSWindow* window = button.window;
  if (window == nil)
    return {};
  const NSRect on_screen = [window convertRectToScreen:[button convertRect:button.bounds
                                                                    toView:nil]];
  const double scale = window.screen != nil ? window.screen.backingScaleFactor : 1.0;
  return ostrel::shell::physical_icon_rect(
      {on_screen.origin.x, on_screen.origin.y, on_screen.size.width, on_screen.size.height}, scale,
      ostrel::shell::macos::primary_screen_height());
}

- (void)report:(TrayPointerKind)kind {
  if (_state->events == nullptr)
    return;
  TrayPointerEvent event{
      .kind = kind, .button = MouseButton::left, .released = true, .icon = [self iconRect]};
  _state->events->on_tray_pointer(event);
}

// The button acts on the release of either button: the right one (or a
// control-click) opens the menu, the left one is reported as a click.
- (void)buttonClicked:(id)sender {
  NSEvent* event = NSApp.currentEvent;
  const bool menu_click = event.type == NSEventTypeRightMouseUp ||
                          (event.modifierFlags & NSEventModifierFlagControl) != 0;
  if (!menu_click) {
    [self report:TrayPointerKind::click];
    return;
  }
  // The status item shows its menu when it has one: attached for this click only,
  // so a left click never opens it.
  _state->status_item.menu = _state->tray_menu;
  [_state->status_item.button performClick:nil];
}

- (void)menuWillOpen:(NSMenu*)menu {
  if (_state->events != nullptr)
    _state->events->on_tray_menu_opening();
}

- (void)menuDidClose:(NSMenu*)menu {
  _state->status_item.menu = nil;
}

- (void)mouseEntered:(NSEvent*)event {
  [self report:TrayPointerKind::enter];
}

- (void)mouseExited:(NSEvent*)event {
  [self report:TrayPointerKind::leave];
}

@end

namespace ostrel::shell::macos {

std::expected<void, Error> MacPlatform::create_tray(const TrayOptions& options) {
  OstrelTrayTarget* target = [[OstrelTrayTarget alloc] init];
  target->_state = state_.get();

  NSMenu* menu = [[NSMenu alloc] initWithTitle:ns_string(options.tooltip)];
  menu.autoenablesItems = NO;
  menu.delegate = target;
  for (const auto& entry : options.menu) {
    NSMenuItem* item = [[NSMenuItem alloc] initWithTitle:ns_string(entry.text)
                                                  action:@selector(chooseItem:)
                                           keyEquivalent:@""];
    if (item == nil)
      return std::unexpected(Error{Code::tray_failed, "menu item " + std::string(entry.id), {}});
    item.target = target;
    item.representedObject = ns_string(entry.id);
    item.enabled = YES;
    [menu addItem:item];
  }

  NSData* png = [NSData dataWithBytes:options.icon_png.data() length:options.icon_png.size()];
  NSImage* image = [[NSImage alloc] initWithData:png];
  if (image == nil)
    return std::unexpected(Error{Code::tray_failed, "tray-template.png", {}});
  // Tinted by the system for a light or dark menu bar. (The setter by name:
  // `template` is a keyword in C++.)
  [image setTemplate:YES];
  image.size = NSMakeSize(18, 18);

  NSStatusItem* item =
      [[NSStatusBar systemStatusBar] statusItemWithLength:NSSquareStatusItemLength];
  NSStatusBarButton* button = item.button;
  if (button == nil)
    return std::unexpected(Error{Code::tray_failed, "tray icon", {}});
  button.image = image;
  button.toolTip = ns_string(options.tooltip);
  button.target = target;
  button.action = @selector(buttonClicked:);
  [button sendActionOn:NSEventMaskLeftMouseUp | NSEventMaskRightMouseUp];
  // Always active: the application is rarely the active one while the pointer
  // rests on its icon.
  NSTrackingArea* area =
      [[NSTrackingArea alloc] initWithRect:NSZeroRect
                                   options:NSTrackingMouseEnteredAndExited |
                                           NSTrackingActiveAlways | NSTrackingInVisibleRect
                                     owner:target
                                  userInfo:nil];
  [button addTrackingArea:area];

  state_->status_item = item;
  state_->tray_menu = menu;
  state_->tray_target = target;
  return {};
}

void MacPlatform::set_tray_item_checked(std::string_view id, bool checked) {
  NSString* wanted = ns_string(id);
  for (NSMenuItem* item in state_->tray_menu.itemArray) {
    if ([item.representedObject isEqual:wanted])
      item.state = checked ? NSControlStateValueOn : NSControlStateValueOff;
  }
}

}  // namespace ostrel::shell::macos
