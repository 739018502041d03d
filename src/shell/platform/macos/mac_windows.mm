// The window operations of the platform interface, the events to the windows' documents,
// and the screens. A window's view is released while hidden and built again when the
// window is shown, placed or measured; it is shown once its document has loaded.
// Apple APIs: NSWindow (orderFront:, orderFrontRegardless, orderOut:,
// makeKeyAndOrderFront:, deminiaturize:, setFrameTopLeftPoint:, setFrame:display:,
// performWindowDragWithEvent: (10.11), backingScaleFactor, screen), NSScreen,
// WKWebView evaluateJavaScript, NSApplication activation (activate_application); all
// available on macOS 10.15.
#include <algorithm>
#include <utility>

#include "shell/platform/macos/mac_state.h"
#include "shell/tray_panel_placement.h"

namespace ostrel::shell::macos {
namespace {

void report_visibility(const WebWindow& w, bool visible) {
  if (w.state->events != nullptr)
    w.state->events->on_visibility_changed(w.label, visible);
}

void order_in(WebWindow& w, ShowRequest how) {
  switch (how) {
    case ShowRequest::none:
      return;
    // The panel never activates the application: it is ordered in as it is.
    case ShowRequest::inactive:
      [w.window orderFrontRegardless];
      break;
    case ShowRequest::front:
      [w.window orderFront:nil];
      break;
    // An accessory application is rarely active: the window comes forward only
    // together with the application. From macOS 14 the activation is a request the
    // system may defer (docs/macos-activation.md): the window is put in front of the
    // active application's all the same, and takes the keyboard once the activation
    // arrives.
    case ShowRequest::focus:
      activate_application();
      [w.window makeKeyAndOrderFront:nil];
      [w.window orderFrontRegardless];
      break;
  }
  report_visibility(w, true);
}

// A window whose document is still loading is shown once it has loaded, drawn.
void show(MacPlatform::State& state, std::string_view label, ShowRequest how) {
  WebWindow* w = state.materialise(label);
  if (w == nullptr || (how == ShowRequest::focus && !w->window.canBecomeKeyWindow))
    return;
  order_in(*w, state.lives.show(label, how, w->window.visible));
}

void emit_in(WKWebView* view, std::string_view event, const nlohmann::json& payload,
             EmitKind kind) {
  [view evaluateJavaScript:ns_string(emit_script(event, payload, kind)) completionHandler:nil];
}

}  // namespace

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

WebWindow* MacPlatform::State::materialise(std::string_view label) {
  if (WebWindow* w = find(label))
    return w;
  const auto gone = std::ranges::find_if(
      released, [&](const ReleasedWindow& r) { return r.config->label == label; });
  if (gone == released.end())
    return nullptr;
  WKProcessPool* pool = windows.empty() ? nil : windows.front()->view.configuration.processPool;
  auto w = create_web_window(*gone->config, pool, *this, PageLoad::reload);
  [w->window setFrame:gone->frame display:NO];
  released.erase(gone);
  windows.push_back(std::move(w));
  return windows.back().get();
}

void document_loaded(WebWindow& w) {
  w.loading = nil;
  auto loaded = w.state->lives.loaded(w.label);
  for (const auto& kept : loaded.kept)
    emit_in(w.view, kept.event, kept.payload, EmitKind::kept);
  order_in(w, loaded.show);
}

void document_failed(WebWindow& w) {
  order_in(w, w.state->lives.failed(w.label));
}

// The window shown at start is ordered in at once, its document loading.
void MacPlatform::create_windows() {
  WKProcessPool* pool = nil;
  for (const auto& config : kWindows) {
    auto w = create_web_window(config, pool, *state_, PageLoad::start);
    if (pool == nil)
      pool = w->view.configuration.processPool;
    if (config.visible_at_start)
      order_in(*w, config.focus_when_shown ? ShowRequest::focus : ShowRequest::inactive);
    state_->windows.push_back(std::move(w));
  }
}

bool MacPlatform::has_window(std::string_view label) {
  return state_->find(label) != nullptr ||
         std::ranges::any_of(state_->released,
                             [&](const ReleasedWindow& r) { return r.config->label == label; });
}

bool MacPlatform::is_window_visible(std::string_view label) {
  WebWindow* w = state_->find(label);
  return w != nullptr && w->window.visible;
}

void MacPlatform::show_window(std::string_view label) {
  show(*state_, label, ShowRequest::front);
}

void MacPlatform::show_window_inactive(std::string_view label) {
  show(*state_, label, ShowRequest::inactive);
}

// Also cancels a show still waiting for the document. Reported even when the window was
// not on screen: a window built again for a show that never came is then released again.
void MacPlatform::hide_window(std::string_view label) {
  WebWindow* w = state_->find(label);
  if (w == nullptr)
    return;
  state_->lives.hidden(label);
  [w->window orderOut:nil];
  report_visibility(*w, false);
}

// A minimised window is still the user's, and one about to be shown is kept for that.
void MacPlatform::release_window(std::string_view label) {
  WebWindow* w = state_->find(label);
  if (w == nullptr || !state_->lives.may_release(label, w->window.visible, w->window.miniaturized))
    return;
  state_->released.push_back({w->config, w->window.frame});
  state_->lives.released(label);
  dismantle_web_window(*w);
  std::erase_if(state_->windows, [&](const auto& built) { return built.get() == w; });
}

void MacPlatform::unminimise_window(std::string_view label) {
  WebWindow* w = state_->find(label);
  if (w != nullptr && w->window.miniaturized)
    [w->window deminiaturize:nil];
}

void MacPlatform::focus_window(std::string_view label) {
  show(*state_, label, ShowRequest::focus);
}

void MacPlatform::move_window(std::string_view label, Point physical) {
  WebWindow* w = state_->materialise(label);
  if (w == nullptr)
    return;
  const auto screens = screen_frames();
  const TopLeft at = top_left_in_points(physical, screens, primary_screen_height());
  [w->window setFrameTopLeftPoint:NSMakePoint(at.x, at.y)];
}

// Asked for by the page's mouse-down on a drag region. The message arrives from the web
// process after the event that caused it, so the drag starts from the window's own record
// of the press, and only while it lasts: after the release there is nothing to follow.
void MacPlatform::start_dragging(std::string_view label) {
  WebWindow* w = state_->find(label);
  if (w == nullptr || ![w->window isKindOfClass:[OstrelWindow class]])
    return;
  NSEvent* pressed = static_cast<OstrelWindow*>(w->window).pressed;
  if (pressed != nil)
    [w->window performWindowDragWithEvent:pressed];
}

std::optional<double> MacPlatform::scale_factor(std::string_view label) {
  WebWindow* w = state_->materialise(label);
  if (w == nullptr)
    return std::nullopt;
  return static_cast<double>(w->window.backingScaleFactor);
}

std::optional<Size> MacPlatform::outer_size(std::string_view label) {
  WebWindow* w = state_->materialise(label);
  if (w == nullptr)
    return std::nullopt;
  const NSSize size = w->window.frame.size;
  const double scale = w->window.backingScaleFactor;
  if (size.width <= 0 || size.height <= 0)
    return std::nullopt;
  return Size{near(size.width * scale), near(size.height * scale)};
}

std::optional<Monitor> MacPlatform::monitor_of(std::string_view label) {
  WebWindow* w = state_->materialise(label);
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

// A window without a loaded document keeps the kinds that must reach it and drops the rest.
void MacPlatform::emit_to(std::string_view label, std::string_view event,
                          const nlohmann::json& payload) {
  WebWindow* w = state_->find(label);
  if (state_->lives.deliver_now(label, event, payload) && w != nullptr)
    emit_in(w->view, event, payload, EmitKind::live);
}

void MacPlatform::emit_all(std::string_view event, const nlohmann::json& payload) {
  for (const auto& config : kWindows)
    emit_to(config.label, event, payload);
}

std::optional<Monitor> MacPlatform::primary_monitor() {
  NSScreen* primary = [NSScreen screens].firstObject;
  if (primary == nil)
    return std::nullopt;
  return monitor_from_screen(frame_of(primary), primary_screen_height());
}

}  // namespace ostrel::shell::macos
