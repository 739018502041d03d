// Dev builds only. Application actions, exported on the session bus with the
// application, that let whole-app tests choose tray menu items, move the pointer
// over the tray icon, ask a window to close, read the main window's text and the tray menu's usage
// line. Xvfb has no tray host to click, and a driver's session does not survive a released view.
// For example, with gdbus: call --session --dest com.ostrel.desktop --object-path
// /com/ostrel/desktop --method org.gtk.Actions.Activate tray-menu "[<'install'>]" "{}"
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/platform/gtk/gtk_state.h"

namespace ostrel::shell::gtk {
namespace {

std::string text_of(GVariant* parameter) {
  return parameter != nullptr ? g_variant_get_string(parameter, nullptr) : "";
}

void on_tray_menu(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto* state = static_cast<GtkPlatform::State*>(data);
  if (state->events != nullptr)
    state->events->on_tray_menu(text_of(parameter));
}

void on_tray_pointer(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto* state = static_cast<GtkPlatform::State*>(data);
  if (state->events == nullptr)
    return;
  const std::string kind = text_of(parameter);
  TrayPointerEvent event;
  // An icon at the top of the screen, as in a top panel.
  event.icon = TrayIconRect{.x = 600, .y = 0, .width = 24, .height = 24};
  if (kind == "enter")
    event.kind = TrayPointerKind::enter;
  else if (kind == "leave")
    event.kind = TrayPointerKind::leave;
  else if (kind == "click") {
    event.kind = TrayPointerKind::click;
    event.released = true;
  } else
    return;
  state->events->on_tray_pointer(event);
}

void on_close_window(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto* state = static_cast<GtkPlatform::State*>(data);
  // The same request a window manager sends.
  if (WebWindow* w = state->find(text_of(parameter)))
    gtk_window_close(w->window);
}

void on_text_read(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  std::string text = "(none)";
  if (value != nullptr && jsc_value_is_string(value)) {
    char* chars = jsc_value_to_string(value);
    text = chars;
    g_free(chars);
  }
  if (value != nullptr)
    g_object_unref(value);
  if (error != nullptr)
    g_error_free(error);
  std::printf("text %s\n", text.c_str());
  std::fflush(stdout);
}

// "text <the element's text, white space collapsed>" on stdout, for a CSS selector, from
// the main window's document; "text (none)" when nothing matches or there is no document.
void on_print_text(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto* state = static_cast<GtkPlatform::State*>(data);
  WebWindow* main = state->find(kMainLabel);
  if (main == nullptr || !state->lives.has_document(kMainLabel)) {
    std::printf("text (none)\n");
    std::fflush(stdout);
    return;
  }
  const std::string script =
      "(() => { const e = document.querySelector(" + nlohmann::json(text_of(parameter)).dump() +
      "); return e ? e.textContent.replace(/\\s+/g, ' ').trim() : null; })()";
  webkit_web_view_evaluate_javascript(main->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      on_text_read, nullptr);
}

// "tray-usage <text>" on stdout: the tray menu's usage line.
void on_print_tray_usage(GSimpleAction*, GVariant*, gpointer data) {
  auto* state = static_cast<GtkPlatform::State*>(data);
  const char* text =
      state->tray_usage != nullptr ? gtk_menu_item_get_label(GTK_MENU_ITEM(state->tray_usage)) : "";
  std::printf("tray-usage %s\n", text != nullptr ? text : "");
  std::fflush(stdout);
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* state = static_cast<GtkPlatform::State*>(data);
  WebWindow* main = state->find(kMainLabel);
  return main != nullptr ? main->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(kProductName).c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

bool automation_requested() {
  const char* env = std::getenv("OSTREL_AUTOMATION");
  return env != nullptr && std::string_view(env) == "1";
}

void enable_automation(GtkPlatform::State& state, WebKitWebContext* context) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &state);
}

void add_dev_controls(GtkPlatform::State& state) {
  static const GActionEntry entries[] = {
      {"tray-menu", on_tray_menu, "s", nullptr, nullptr, {}},
      {"tray-pointer", on_tray_pointer, "s", nullptr, nullptr, {}},
      {"close-window", on_close_window, "s", nullptr, nullptr, {}},
      {"print-text", on_print_text, "s", nullptr, nullptr, {}},
      {"print-tray-usage", on_print_tray_usage, "s", nullptr, nullptr, {}},
  };
  g_action_map_add_action_entries(G_ACTION_MAP(state.app), entries, G_N_ELEMENTS(entries), &state);
}

}  // namespace ostrel::shell::gtk
