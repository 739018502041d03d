// Dev builds only: application actions, exported on the session bus with the
// application, that let whole-app tests choose tray menu items, move the pointer
// over the tray icon and ask a window to close. Xvfb has no tray host to click.
// For example, with gdbus: call --session --dest com.ostrel.desktop --object-path
// /com/ostrel/desktop --method org.gtk.Actions.Activate tray-menu "[<'install'>]" "{}"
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

}  // namespace

void add_dev_controls(GtkPlatform::State& state) {
  static const GActionEntry entries[] = {
      {"tray-menu", on_tray_menu, "s", nullptr, nullptr, {}},
      {"tray-pointer", on_tray_pointer, "s", nullptr, nullptr, {}},
      {"close-window", on_close_window, "s", nullptr, nullptr, {}},
  };
  g_action_map_add_action_entries(G_ACTION_MAP(state.app), entries, G_N_ELEMENTS(entries), &state);
}

}  // namespace ostrel::shell::gtk
