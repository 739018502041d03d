// A window of the configuration table with its web view: the injected bridge,
// the reply-capable message handler and the navigation rules.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "shell/bridge_script.h"
#include "shell/platform/gtk/gtk_state.h"
#include "shell/url_rule.h"

namespace ostrel::shell::gtk {
namespace {

constexpr const char* kHandlerName = "ostrel";

// A pending answer to the page: keeps the reply and its script context alive.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
};

// The handler exists only in the bridge's own world, whose one script runs in the
// top frame only (create_view): a message can only come from the top frame, so the
// view's address is the sender's, and it must be one of our own pages.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* w = static_cast<WebWindow*>(data);
  const char* uri = webkit_web_view_get_uri(w->view);
  if (uri == nullptr || !is_own_page(uri) || w->state->events == nullptr) {
    webkit_script_message_reply_return_error_message(reply, "not allowed");
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "invalid bridge message");
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  std::string message = text != nullptr ? text : "";
  g_free(text);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  w->state->events->on_message(w->label, message, [pending](std::string answer) {
    JSCValue* answer_text = jsc_value_new_string(pending->context, answer.c_str());
    webkit_script_message_reply_return_value(pending->reply, answer_text);
    g_object_unref(answer_text);
  });
  return TRUE;
}

std::string request_uri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const std::string uri = request_uri(action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A link with target="_blank" opens in the system's handler; no window is created.
    if (webkit_navigation_action_get_navigation_type(action) ==
            WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        opens_externally(uri)) {
      launch_uri(uri, nullptr);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (is_own_page(uri))
    return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<WebWindow*>(data);
  if (w->state->events != nullptr)
    w->state->events->on_close_requested(w->label);
  return TRUE;  // refuse the close: windows are only hidden
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<WebWindow*>(data);
  if (w->state->events != nullptr)
    w->state->events->on_focus_changed(w->label, true);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<WebWindow*>(data);
  if (w->state->events != nullptr)
    w->state->events->on_focus_changed(w->label, false);
  return FALSE;
}

// The page's own window.close() is a close request like any other.
void on_view_close(WebKitWebView*, gpointer data) {
  auto* w = static_cast<WebWindow*>(data);
  if (w->state->events != nullptr)
    w->state->events->on_close_requested(w->label);
}

// A script for the top frame only, run before the document's own; `world` null
// is the page's own world.
void add_top_frame_script(WebKitUserContentManager* content, const char* source,
                          const char* world) {
  constexpr auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  constexpr auto when = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  WebKitUserScript* script =
      world != nullptr
          ? webkit_user_script_new_for_world(source, frames, when, world, nullptr, nullptr)
          : webkit_user_script_new(source, frames, when, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// The bridge in the page's world, with what the shell kept of the window's last view; the
// channel to native code in a world of its own, which the page's scripts and every subframe
// cannot enter.
void add_page_scripts(WebKitUserContentManager* content, const WebWindow& w, PageLoad load) {
  const std::string world(kBridgeWorld);
  const nlohmann::ordered_json kept =
      w.state->events != nullptr ? w.state->events->kept_view_state(w.label) : nullptr;
  add_top_frame_script(content, bridge_script_for(w.label, load, kept).c_str(), nullptr);
  add_top_frame_script(content, bridge_channel_script().c_str(), world.c_str());
}

void reload_after_crash(WebWindow& w) {
  w.reload_due = false;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(w.view);
  webkit_user_content_manager_remove_all_scripts(content);
  add_page_scripts(content, w, PageLoad::reload);
  const std::string url(kPageUrl);
  webkit_web_view_load_uri(w.view, url.c_str());
}

// A reload that waited out the back-off, for the window as it is then.
struct DueReload {
  GtkPlatform::State* state;
  std::string label;
};

gboolean reload_when_due(gpointer data) {
  const auto* due = static_cast<DueReload*>(data);
  if (WebWindow* w = due->state->find(due->label); w != nullptr && w->reload_due)
    reload_after_crash(*w);
  return G_SOURCE_REMOVE;
}

// The web process died (a crash, or the system ended it): the view would keep its last
// picture and answer nothing. The document is loaded again with the store as it is,
// told that it is a reload, so that it does not configure and restart Codex as at the
// app's start; a process that keeps dying is reloaded after a growing wait
// (crash_backoff.h). The related view shares the process and reloads on its own signal.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
    return;  // ended on purpose
  auto* w = static_cast<WebWindow*>(data);
  w->state->lives.loading(w->label);  // until the new document has loaded, events wait for it
  w->reload_due = true;
  const auto wait = w->crashes.on_crash(CrashBackoff::Clock::now());
  if (wait.count() == 0) {
    reload_after_crash(*w);
    return;
  }
  // Looked up again when the wait is over: the view may have been released meanwhile, and
  // one built again loads its own document.
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(wait.count()), reload_when_due,
                     new DueReload{w->state, w->label},
                     [](gpointer data) { delete static_cast<DueReload*>(data); });
}

WebKitWebView* create_view(const WebWindow& w, PageLoad load, WebKitWebContext* context,
                           WebKitWebView* related) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  add_page_scripts(content, w, load);
  const std::string world(kBridgeWorld);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                         world.c_str());
#if OSTREL_DEV
  const bool automation = automation_requested() && w.label == kMainLabel;
#else
  const bool automation = false;
#endif
  // Two small windows draw cheaply on the CPU; compositing would load a GL stack into the web
  // process (about 50 MiB under a software renderer). The page blurs with `filter`, which this
  // mode draws, not `backdrop-filter`, which needs compositing. Given at construction: changed
  // on a live view, a related view sharing its web process never loads.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", OSTREL_DEV != 0, "javascript-can-open-windows-automatically",
      FALSE, "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
  GObject* view = related != nullptr
                      ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                              "settings", settings, "user-content-manager", content,
                                              "is-controlled-by-automation", automation, nullptr))
                      : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "settings", settings, "user-content-manager", content,
                                              "is-controlled-by-automation", automation, nullptr));
  g_object_unref(content);  // the view holds it
  g_object_unref(settings);
  return WEBKIT_WEB_VIEW(view);
}

}  // namespace

void order_in(WebWindow& w, ShowRequest how) {
  if (how == ShowRequest::focus)
    gtk_window_present(w.window);
  else if (how != ShowRequest::none)
    gtk_widget_show(GTK_WIDGET(w.window));
}

namespace {

// The document has loaded (its scripts have run): what was kept for it goes in, and a
// show asked for while it loaded happens now, with the document drawn.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED)
    return;
  auto* w = static_cast<WebWindow*>(data);
  auto loaded = w->state->lives.loaded(w->label);
  for (const auto& kept : loaded.kept)
    emit_in(w->view, kept.event, kept.payload, EmitKind::kept);
  order_in(*w, loaded.show);
  trace_window("loaded", w->label);
}

void on_shown(GtkWidget*, gpointer data) {
  auto* w = static_cast<WebWindow*>(data);
  if (w->state->events != nullptr)
    w->state->events->on_visibility_changed(w->label, true);
}

void on_hidden(GtkWidget*, gpointer data) {
  auto* w = static_cast<WebWindow*>(data);
  if (w->state->events != nullptr)
    w->state->events->on_visibility_changed(w->label, false);
}

}  // namespace

std::unique_ptr<WebWindow> create_web_window(GtkPlatform::State& state, const WindowConfig& config,
                                             PageLoad load, WebKitWebView* related) {
  auto w = std::make_unique<WebWindow>();
  w->label = std::string(config.label);
  w->config = &config;
  w->state = &state;
  w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_application(w->window, state.app);
  const std::string title(config.title);
  gtk_window_set_title(w->window, title.c_str());
  gtk_window_set_role(w->window, w->label.c_str());
  gtk_window_set_resizable(w->window, config.resizable);
  gtk_window_set_decorated(w->window, config.decorations);
  gtk_window_set_keep_above(w->window, config.always_on_top);
  if (config.all_workspaces)
    gtk_window_stick(w->window);
  gtk_window_set_skip_taskbar_hint(w->window, config.skip_taskbar);
  gtk_window_set_skip_pager_hint(w->window, config.skip_taskbar);
  gtk_window_set_accept_focus(w->window, config.can_focus);
  gtk_window_set_focus_on_map(w->window, config.focus_when_shown);
  if (config.centred)
    gtk_window_set_position(w->window, GTK_WIN_POS_CENTER);
  if (!config.can_focus)
    gtk_window_set_type_hint(w->window, GDK_WINDOW_TYPE_HINT_UTILITY);

  w->view = create_view(*w, load, state.context, related);
  // Until the document paints, and while it loads again after its web process died, the view
  // shows the page's own ground rather than white.
  GdkRGBA ground;
  if (gdk_rgba_parse(&ground, std::string(kPageBackground).c_str()))
    webkit_web_view_set_background_color(w->view, &ground);
  gtk_widget_set_size_request(GTK_WIDGET(w->view), config.width, config.height);
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));

  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(w->view);
  const std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), w.get());
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w.get());
  g_signal_connect(w->view, "close", G_CALLBACK(on_view_close), w.get());
  g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   w.get());
  g_signal_connect(w->window, "delete-event", G_CALLBACK(on_delete), w.get());
  g_signal_connect(w->window, "focus-in-event", G_CALLBACK(on_focus_in), w.get());
  g_signal_connect(w->window, "focus-out-event", G_CALLBACK(on_focus_out), w.get());
  g_signal_connect(w->window, "show", G_CALLBACK(on_shown), w.get());
  g_signal_connect(w->window, "hide", G_CALLBACK(on_hidden), w.get());
  g_signal_connect(w->view, "load-changed", G_CALLBACK(on_load_changed), w.get());

  const std::string url(kPageUrl);
  webkit_web_view_load_uri(w->view, url.c_str());
  gtk_widget_show(GTK_WIDGET(w->view));
  return w;
}

void emit_in(WebKitWebView* view, std::string_view event, const nlohmann::json& payload,
             EmitKind kind) {
  const std::string script = emit_script(event, payload, kind);
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

// For the start-up benchmark, the whole-app tests, and in release builds the test that
// starts the installed package.
bool tracing() {
  static const bool on = [] {
    const char* env = std::getenv("OSTREL_DEV_TRACE_LOAD");
    return env != nullptr && std::string_view(env) == "1";
  }();
  return on;
}

void trace_window(std::string_view what, std::string_view label) {
  if (!tracing())
    return;
  std::printf("%.*s %.*s\n", static_cast<int>(what.size()), what.data(),
              static_cast<int>(label.size()), label.data());
  std::fflush(stdout);
}

}  // namespace ostrel::shell::gtk
