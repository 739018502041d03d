#include "shell/platform/gtk/gtk_platform.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "fs/own_environment.h"
#include "shell/bridge_script.h"
#include "shell/messages.h"
#include "shell/platform/gtk/gtk_state.h"

namespace ostrel::shell::gtk {
namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) {
  delete static_cast<Task*>(data);
}

Monitor to_monitor(GdkMonitor* monitor) {
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  return Monitor{
      {geometry.x * scale, geometry.y * scale, geometry.width * scale, geometry.height * scale},
      static_cast<double>(scale)};
}

// Every view's context. The web process keeps what it once needed (freed heap pages,
// caches, collected script memory) until it feels memory pressure, and by default it feels
// none below a third of the machine's memory (at most 1 GB): in the soak benchmark its floor
// kept rising. Its own memory (private dirty anonymous pages, what the engine measures) is
// about 12 MiB at rest and 25 MiB in use: above a third of this limit it gives back caches and
// free pages at each poll (every 30 s), above half it also drops compiled code. No kill
// threshold: the page never ends for it.
WebKitWebContext* create_context([[maybe_unused]] GtkPlatform::State& state) {
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kWebProcessMemoryLimitMiB);
  auto* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
#if OSTREL_DEV
  if (automation_requested())
    enable_automation(state, context);
#endif
  register_page_scheme(context);
  // One small local document: no page cache, no large memory cache.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

// The machine's first GPU render node, which is WebKit's own pick when EGL cannot name one;
// on a machine without any, a file that opens as no device.
std::string first_render_node() {
  std::error_code error;
  std::string first;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    // renderD128, renderD129…: same length, so text order is number order.
    if (name.starts_with("renderD") && (first.empty() || entry.path().string() < first))
      first = entry.path().string();
  }
  return first.empty() ? "/dev/null" : first;
}

// The views draw on the CPU (create_view), so nothing in this process needs a GL driver. Left
// alone, GDK probes GLX when it opens the display and WebKit asks EGL for the GPU's device node
// to hand to its web process; each loads the driver (Mesa's, with LLVM: 20 to 30 MiB) into
// this long-lived process, where it stays while the views are released. With the DMA-BUF
// renderer off (it serves composited views only) and the device named, WebKit opens no GL
// display here. Read once, at start, by GTK and WebKit; set before any thread starts.
void set_drawing_environment() {
  fs::set_own_variable("GDK_GL", "disable");
  fs::set_own_variable("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
  fs::set_own_variable("WEBKIT_WEB_RENDER_DEVICE_FILE", first_render_node());
}

}  // namespace

bool launch_uri(const std::string& uri, GError** error) {
  GAppLaunchContext* context =
      G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(gdk_display_get_default()));
  for (const std::string& name : fs::own_variable_names())
    g_app_launch_context_unsetenv(context, name.c_str());
  const bool launched = g_app_info_launch_default_for_uri(uri.c_str(), context, error) != FALSE;
  g_object_unref(context);
  return launched;
}

bool GtkPlatform::State::is_unbuilt(std::string_view label) const {
  return std::ranges::any_of(unbuilt,
                             [&](const UnbuiltWindow& u) { return u.config->label == label; });
}

WebWindow* GtkPlatform::State::build(const WindowConfig& config, PageLoad load) {
  if (context == nullptr)
    context = create_context(*this);
  lives.loading(config.label);
  auto w = create_web_window(*this, config, load, first_view);
  if (first_view == nullptr)
    first_view = w->view;
  windows.push_back(std::move(w));
  return windows.back().get();
}

void GtkPlatform::State::build_shown(const WindowConfig& config) {
  gtk_widget_show(GTK_WIDGET(build(config, PageLoad::start)->window));
}

WebWindow* GtkPlatform::State::materialise(std::string_view label) {
  if (WebWindow* w = find(label))
    return w;
  const auto it = std::ranges::find_if(
      unbuilt, [&](const UnbuiltWindow& u) { return u.config->label == label; });
  if (it == unbuilt.end())
    return nullptr;
  const UnbuiltWindow wanted = *it;
  unbuilt.erase(it);
  WebWindow* w = build(*wanted.config, wanted.load);
  // Realised while hidden so that it can be measured and placed before it is shown.
  gtk_widget_realize(GTK_WIDGET(w->window));
  return w;
}

void GtkPlatform::State::release(std::string_view label) {
  const auto it = std::ranges::find_if(windows, [&](const auto& w) { return w->label == label; });
  if (it == windows.end() ||
      !lives.may_release(label, gtk_widget_get_visible(GTK_WIDGET((*it)->window)), false))
    return;
  WebWindow& w = **it;
  // No handler may reach the window record once it is gone.
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(w.view), &w);
  g_signal_handlers_disconnect_by_data(w.view, &w);
  g_signal_handlers_disconnect_by_data(w.window, &w);
  gtk_widget_destroy(GTK_WIDGET(w.window));
  unbuilt.push_back({w.config, PageLoad::reload});
  const std::string released = w.label;
  lives.released(released);
  windows.erase(it);
  first_view = windows.empty() ? nullptr : windows.front()->view;
  if (windows.empty() && context != nullptr) {
    g_object_unref(context);
    context = nullptr;
  }
  // The views' heap is free now; glibc keeps freed pages until told to give them back.
  if (windows.empty())
    malloc_trim(0);
  trace_window("released", released);
}

void GtkPlatform::State::emit(std::string_view label, std::string_view event,
                              const nlohmann::json& payload) {
  WebWindow* w = find(label);
  if (lives.deliver_now(label, event, payload) && w != nullptr)
    emit_in(w->view, event, payload, EmitKind::live);
}

GtkPlatform::GtkPlatform() : state_(std::make_unique<State>()) {
  set_drawing_environment();
}

// The tray indicator is the state's own (State::~State releases it).
GtkPlatform::~GtkPlatform() {
  if (state_->app != nullptr)
    g_object_unref(state_->app);
  if (state_->context != nullptr)
    g_object_unref(state_->context);
}

void GtkPlatform::set_events(PlatformEvents* events) {
  state_->events = events;
}

namespace {

struct RunContext {
  GtkPlatform::State* state;
  const GtkPlatform::BuildStep* build;
};

// A click on one of our notifications asks for the main window, as a second launch does.
void on_show_main(GSimpleAction*, GVariant*, gpointer data) {
  auto* state = static_cast<GtkPlatform::State*>(data);
  if (state->events != nullptr)
    state->events->on_second_instance();
}

void on_activate(GApplication* app, gpointer data) {
  auto* ctx = static_cast<RunContext*>(data);
  if (ctx->state->built) {
    // A later launch handed over to us.
    if (ctx->state->events != nullptr)
      ctx->state->events->on_second_instance();
    return;
  }
  ctx->state->built = true;
  auto built = (*ctx->build)();
  if (!built) {
    std::fprintf(stderr, "error while building Ostrel: %s\n", message(built.error()).c_str());
    ctx->state->build_failed = true;
    for (auto& w : ctx->state->windows)
      gtk_widget_destroy(GTK_WIDGET(w->window));
    ctx->state->windows.clear();
    g_application_quit(app);
    return;
  }
  // Hidden windows must not end the application: only an explicit exit does.
  g_application_hold(app);
}

}  // namespace

int GtkPlatform::run(int argc, char** argv, const BuildStep& build) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "error while building Ostrel: cannot open the display\n");
    return 1;
  }
  const std::string id(kIdentifier);
  g_set_application_name(std::string(kProductName).c_str());
  // The icon installed with the launcher entry, named for the application id.
  gtk_window_set_default_icon_name(id.c_str());
  state_->app = gtk_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  static const GActionEntry notification_actions[] = {
      {"show-main", on_show_main, nullptr, nullptr, nullptr, {}},
  };
  g_action_map_add_action_entries(G_ACTION_MAP(state_->app), notification_actions,
                                  G_N_ELEMENTS(notification_actions), state_.get());
#if OSTREL_DEV
  add_dev_controls(*state_);
#endif
  RunContext ctx{state_.get(), &build};
  g_signal_connect(state_->app, "activate", G_CALLBACK(on_activate), &ctx);
  const int status = g_application_run(G_APPLICATION(state_->app), argc, argv);
  if (state_->build_failed)
    return 1;
  if (status != 0)
    return status;
  return state_->exit_code;
}

void GtkPlatform::create_windows() {
  for (const auto& config : kWindows) {
    if (config.visible_at_start)
      state_->build_shown(config);
    else
      state_->unbuilt.push_back({&config, PageLoad::start});
  }
}

bool GtkPlatform::restart_requested() const {
  return state_->restart;
}

// Linux desktops start what the XDG autostart folder names; that entry is portable.
std::optional<LoginItem> GtkPlatform::system_login_item() {
  return std::nullopt;
}

bool GtkPlatform::has_window(std::string_view label) {
  return state_->find(label) != nullptr || state_->is_unbuilt(label);
}

bool GtkPlatform::is_window_visible(std::string_view label) {
  WebWindow* w = state_->find(label);
  return w != nullptr && gtk_widget_get_visible(GTK_WIDGET(w->window));
}

namespace {

// Shows a window now, or once its document has loaded if it is hidden and loading.
void show_when_drawn(WebWindow* w, ShowRequest how) {
  if (w != nullptr)
    order_in(*w,
             w->state->lives.show(w->label, how, gtk_widget_get_visible(GTK_WIDGET(w->window))));
}

}  // namespace

void GtkPlatform::show_window(std::string_view label) {
  show_when_drawn(state_->materialise(label), ShowRequest::front);
}

void GtkPlatform::show_window_inactive(std::string_view label) {
  // The panel window was created unable to take the focus.
  show_when_drawn(state_->materialise(label), ShowRequest::inactive);
}

void GtkPlatform::hide_window(std::string_view label) {
  if (WebWindow* w = state_->find(label)) {
    state_->lives.hidden(label);
    gtk_widget_hide(GTK_WIDGET(w->window));
  }
}

void GtkPlatform::release_window(std::string_view label) {
  state_->release(label);
}

void GtkPlatform::unminimise_window(std::string_view label) {
  if (WebWindow* w = state_->find(label))
    gtk_window_deiconify(w->window);
}

void GtkPlatform::focus_window(std::string_view label) {
  show_when_drawn(state_->materialise(label), ShowRequest::focus);
}

void GtkPlatform::move_window(std::string_view label, Point physical) {
  WebWindow* w = state_->materialise(label);
  if (w == nullptr)
    return;
  // GTK positions windows in its own (scaled) units.
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w->window));
  gtk_window_move(w->window, physical.x / scale, physical.y / scale);
}

void GtkPlatform::start_dragging(std::string_view label) {
  WebWindow* w = state_->find(label);
  if (w == nullptr)
    return;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr)
    return;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(w->window, 1, x, y, GDK_CURRENT_TIME);
}

std::optional<double> GtkPlatform::scale_factor(std::string_view label) {
  WebWindow* w = state_->materialise(label);
  if (w == nullptr)
    return std::nullopt;
  return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(w->window)));
}

std::optional<Size> GtkPlatform::outer_size(std::string_view label) {
  WebWindow* w = state_->materialise(label);
  if (w == nullptr)
    return std::nullopt;
  int width = 0;
  int height = 0;
  gtk_window_get_size(w->window, &width, &height);
  if (width <= 0 || height <= 0)
    return std::nullopt;
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w->window));
  return Size{width * scale, height * scale};
}

std::optional<Monitor> GtkPlatform::monitor_of(std::string_view label) {
  WebWindow* w = state_->materialise(label);
  GdkWindow* native = w != nullptr ? gtk_widget_get_window(GTK_WIDGET(w->window)) : nullptr;
  if (native == nullptr)
    return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_display_get_default(), native);
  if (monitor == nullptr)
    return std::nullopt;
  return to_monitor(monitor);
}

std::vector<Monitor> GtkPlatform::monitors() {
  std::vector<Monitor> result;
  GdkDisplay* display = gdk_display_get_default();
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    if (GdkMonitor* m = gdk_display_get_monitor(display, i))
      result.push_back(to_monitor(m));
  }
  return result;
}

std::optional<Monitor> GtkPlatform::primary_monitor() {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
  if (monitor == nullptr)
    return std::nullopt;
  return to_monitor(monitor);
}

void GtkPlatform::emit_all(std::string_view event, const nlohmann::json& payload) {
  for (const auto& config : kWindows)
    state_->emit(config.label, event, payload);
}

void GtkPlatform::emit_to(std::string_view label, std::string_view event,
                          const nlohmann::json& payload) {
  state_->emit(label, event, payload);
}

void GtkPlatform::run_on_main(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new Task(std::move(task)), delete_task);
}

void GtkPlatform::run_later(std::chrono::milliseconds delay, std::function<void()> task) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_task,
                     new Task(std::move(task)), delete_task);
}

std::expected<void, Error> GtkPlatform::open_url(const std::string& url) {
  GError* error = nullptr;
  if (launch_uri(url, &error))
    return {};
  Error failed{Code::open_url_failed, url, error != nullptr ? error->message : ""};
  if (error != nullptr)
    g_error_free(error);
  return std::unexpected(failed);
}

void GtkPlatform::show_notification(const std::string& title, const std::string& body,
                                    NotificationDone done) {
  // GNotification goes through the application's name on the session bus.
  if (state_->app == nullptr || !g_application_get_is_registered(G_APPLICATION(state_->app))) {
    done(std::unexpected(Error{Code::notification_failed, {}, "应用未在会话总线上注册"}));
    return;
  }
  GNotification* notification = g_notification_new(title.c_str());
  g_notification_set_body(notification, body.c_str());
  g_notification_set_default_action(notification, "app.show-main");
  g_application_send_notification(G_APPLICATION(state_->app), "notice", notification);
  g_object_unref(notification);
  done({});
}

void GtkPlatform::exit(int code) {
  state_->exit_code = code;
  if (state_->app != nullptr)
    g_application_quit(G_APPLICATION(state_->app));
}

void GtkPlatform::restart() {
  state_->restart = true;
  exit(0);
}

}  // namespace ostrel::shell::gtk

namespace ostrel::shell {

std::unique_ptr<Backend> make_backend() {
  return std::make_unique<gtk::GtkPlatform>();
}

}  // namespace ostrel::shell
