// The floor for the app with its views released: a process with only a tray icon
// (GTK 3 and Ayatana AppIndicator, as the app's tray; no web engine) and a one-item
// menu. Prints "loaded tray" once the icon is shown, through an indicator host or,
// where none runs (Xvfb), through the library's own tray icon, in the form of the
// app's OSTREL_DEV_TRACE_LOAD lines. Runs until killed.
#include <libayatana-appindicator/app-indicator.h>

#include <cstdio>

namespace {

struct BareIndicator {
  AppIndicator parent;
};
struct BareIndicatorClass {
  AppIndicatorClass parent_class;
};

G_DEFINE_TYPE(BareIndicator, bare_indicator, APP_INDICATOR_TYPE)

void say_ready() {
  static bool said = false;
  if (said)
    return;
  said = true;
  std::printf("loaded tray\n");
  std::fflush(stdout);
}

// The library's own icon, made when no indicator host answers on the bus.
GtkStatusIcon* fallback(AppIndicator* indicator) {
  GtkStatusIcon* icon = APP_INDICATOR_CLASS(bare_indicator_parent_class)->fallback(indicator);
  say_ready();
  return icon;
}

void on_connection_changed(AppIndicator*, gboolean connected, gpointer) {
  if (connected)
    say_ready();
}

void bare_indicator_init(BareIndicator*) {}

void bare_indicator_class_init(BareIndicatorClass* klass) {
  APP_INDICATOR_CLASS(klass)->fallback = fallback;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label("打开"));
  gtk_widget_show_all(menu);
  // A themed icon: a path of our own for the icon would send the library's fallback
  // reading past the end of the theme's search path.
  auto* indicator = static_cast<AppIndicator*>(
      g_object_new(bare_indicator_get_type(), "id", "ostrel-bare-tray", "category",
                   "ApplicationStatus", "icon-name", "application-x-executable", nullptr));
  g_signal_connect(indicator, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
                   G_CALLBACK(on_connection_changed), nullptr);
  app_indicator_set_title(indicator, "bare tray");
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  gtk_main();
  return 0;
}
