// The window operations of the platform interface, and the screens.
// Apple APIs: NSWindow (orderFront:, orderFrontRegardless, orderOut:,
// makeKeyAndOrderFront:, deminiaturize:, setFrameTopLeftPoint:,
// performWindowDragWithEvent: (10.11), backingScaleFactor, screen), NSScreen,
// NSApplication activation (activate_application); all available on macOS 10.15.
#include "shell/platform/macos/mac_state.h"
#include "shell/tray_panel_placement.h"

namespace ostrel::shell::macos {

ScreenFrame frame_of(NSScreen* screen) {
  const NSRect f = screen.frame;
  return ScreenFrame{{f.origin.x, f.origin.y, f.size.width, f.size.height},
                     static_cast<double>(screen.backingScaleFactor)};
}

std::vector<ScreenFrame> screen_frames() {
  std::vector<ScreenFrame> frames;
  for (NSScreen* screen in [NSScreen screens])
    frames.push_back(frame_of(screen));
  return frames;
}

// The first screen is the one with the menu bar, its frame at 0, 0.
double primary_screen_height() {
  NSScreen* primary = [NSScreen screens].firstObject;
  return primary != nil ? primary.frame.size.height : 0;
}

std::expected<void, std::string> MacPlatform::create_windows() {
  WKProcessPool* pool = nil;
  for (const auto& config : kWindows) {
    auto w = create_web_window(config, pool, &state_->events);
    if (pool == nil)
      pool = w->view.configuration.processPool;
    if (config.visible_at_start) {
      if (config.focus_when_shown) {
        activate_application();
        [w->window makeKeyAndOrderFront:nil];
      } else {
        [w->window orderFrontRegardless];
      }
    }
    state_->windows.push_back(std::move(w));
  }
  return {};
}

bool MacPlatform::has_window(std::string_view label) {
  return state_->find(label) != nullptr;
}

bool MacPlatform::is_window_visible(std::string_view label) {
  WebWindow* w = state_->find(label);
  return w != nullptr && w->window.visible;
}

void MacPlatform::show_window(std::string_view label) {
  if (WebWindow* w = state_->find(label))
    [w->window orderFront:nil];
}

// The panel never activates the application: it is ordered in as it is.
void MacPlatform::show_window_inactive(std::string_view label) {
  if (WebWindow* w = state_->find(label))
    [w->window orderFrontRegardless];
}

void MacPlatform::hide_window(std::string_view label) {
  if (WebWindow* w = state_->find(label))
    [w->window orderOut:nil];
}

void MacPlatform::unminimise_window(std::string_view label) {
  WebWindow* w = state_->find(label);
  if (w != nullptr && w->window.miniaturized)
    [w->window deminiaturize:nil];
}

// An accessory application is rarely active: the window comes forward only
// together with the application.
void MacPlatform::focus_window(std::string_view label) {
  WebWindow* w = state_->find(label);
  if (w == nullptr || !w->window.canBecomeKeyWindow)
    return;
  activate_application();
  [w->window makeKeyAndOrderFront:nil];
}

void MacPlatform::move_window(std::string_view label, Point physical) {
  WebWindow* w = state_->find(label);
  if (w == nullptr)
    return;
  const auto screens = screen_frames();
  const TopLeft at = top_left_in_points(physical, screens, primary_screen_height());
  [w->window setFrameTopLeftPoint:NSMakePoint(at.x, at.y)];
}

// Asked for by the page's mouse-down on a drag region; the button is still down
// while the call is handled, so AppKit follows the pointer from here.
void MacPlatform::start_dragging(std::string_view label) {
  WebWindow* w = state_->find(label);
  NSEvent* event = NSApp.currentEvent;
  if (w != nullptr && event != nil)
    [w->window performWindowDragWithEvent:event];
}

std::optional<double> MacPlatform::scale_factor(std::string_view label) {
  WebWindow* w = state_->find(label);
  if (w == nullptr)
    return std::nullopt;
  return static_cast<double>(w->window.backingScaleFactor);
}

std::optional<Size> MacPlatform::outer_size(std::string_view label) {
  WebWindow* w = state_->find(label);
  if (w == nullptr)
    return std::nullopt;
  const NSSize size = w->window.frame.size;
  const double scale = w->window.backingScaleFactor;
  if (size.width <= 0 || size.height <= 0)
    return std::nullopt;
  return Size{near(size.width * scale), near(size.height * scale)};
}

std::optional<Monitor> MacPlatform::monitor_of(std::string_view label) {
  WebWindow* w = state_->find(label);
  NSScreen* screen = w != nullptr ? w->window.screen : nil;
  if (screen == nil)
    return std::nullopt;
  return monitor_from_screen(frame_of(screen), primary_screen_height());
}

std::vector<Monitor> MacPlatform::monitors() {
  std::vector<Monitor> result;
  const double height = primary_screen_height();
  for (const auto& frame : screen_frames())
    result.push_back(monitor_from_screen(frame, height));
  return result;
}

std::optional<Monitor> MacPlatform::primary_monitor() {
  NSScreen* primary = [NSScreen screens].firstObject;
  if (primary == nil)
    return std::nullopt;
  return monitor_from_screen(frame_of(primary), primary_screen_height());
}

}  // namespace ostrel::shell::macos
