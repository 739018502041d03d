// The tray icon through Ayatana AppIndicator (StatusNotifierItem). That protocol
// reports neither pointer enter/leave nor clicks on the icon, so there the hover
// panel and the left click are not available; the menu is complete. Where no
// StatusNotifier host runs, AppIndicator falls back to an XEmbed tray icon; we make
// that icon ourselves (the library's own fallback reads past the end of the icon
// theme's search path), and it reports clicks: left shows the main window, right
// opens the menu.
#include <libayatana-appindicator/app-indicator.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "fs/os_error.h"
#include "shell/platform/gtk/gtk_state.h"
#include "store/owner_only_file.h"

namespace ostrel::shell::gtk {

namespace {

constexpr const char* kFallbackKey = "ostrel-tray-fallback";

struct OstrelIndicator {
  AppIndicator parent;
};
struct OstrelIndicatorClass {
  AppIndicatorClass parent_class;
};

// GtkStatusIcon is deprecated in GTK 3 but is what XEmbed trays understand.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

gboolean on_status_icon_release(GtkStatusIcon* icon, GdkEventButton* event, gpointer data) {
  auto* fallback = static_cast<TrayFallback*>(data);
  if (fallback->state->events == nullptr || event->button != GDK_BUTTON_PRIMARY)
    return FALSE;
  TrayPointerEvent pointer{
      .kind = TrayPointerKind::click, .button = MouseButton::left, .released = true};
  GdkRectangle area;
  if (gtk_status_icon_get_geometry(icon, nullptr, &area, nullptr)) {
    pointer.icon = TrayIconRect{.x = static_cast<double>(area.x),
                                .y = static_cast<double>(area.y),
                                .position_logical = true,
                                .width = static_cast<double>(area.width),
                                .height = static_cast<double>(area.height),
                                .size_logical = true};
  }
  fallback->state->events->on_tray_pointer(pointer);
  return TRUE;
}

void on_status_icon_menu(GtkStatusIcon*, guint, guint, gpointer data) {
  auto* fallback = static_cast<TrayFallback*>(data);
  if (fallback->state->tray_menu != nullptr) {
    gtk_menu_popup_at_pointer(GTK_MENU(fallback->state->tray_menu), nullptr);
  }
}

GtkStatusIcon* make_status_icon(AppIndicator* indicator) {
  auto* fallback = static_cast<TrayFallback*>(g_object_get_data(G_OBJECT(indicator), kFallbackKey));
  if (fallback == nullptr)
    return nullptr;
  GtkStatusIcon* icon = gtk_status_icon_new_from_file(fallback->icon_file.c_str());
  gtk_status_icon_set_tooltip_text(icon, fallback->tooltip.c_str());
  gtk_status_icon_set_title(icon, fallback->tooltip.c_str());
  g_signal_connect(icon, "button-release-event", G_CALLBACK(on_status_icon_release), fallback);
  g_signal_connect(icon, "popup-menu", G_CALLBACK(on_status_icon_menu), fallback);
  gtk_status_icon_set_visible(icon, TRUE);
  return icon;
}

void drop_status_icon(AppIndicator*, GtkStatusIcon* icon) {
  gtk_status_icon_set_visible(icon, FALSE);
  g_object_unref(icon);
}

#pragma GCC diagnostic pop

G_DEFINE_TYPE(OstrelIndicator, ostrel_indicator, APP_INDICATOR_TYPE)

void ostrel_indicator_init(OstrelIndicator*) {}

void ostrel_indicator_class_init(OstrelIndicatorClass* klass) {
  AppIndicatorClass* base = APP_INDICATOR_CLASS(klass);
  base->fallback = make_status_icon;
  base->unfallback = drop_status_icon;
}

struct MenuItemData {
  GtkPlatform::State* state;
  std::string id;
};

void on_item(GtkMenuItem*, gpointer data) {
  auto* item = static_cast<MenuItemData*>(data);
  if (item->state->events != nullptr)
    item->state->events->on_tray_menu(item->id);
}

void on_menu_shown(GtkWidget*, gpointer data) {
  auto* state = static_cast<GtkPlatform::State*>(data);
  if (state->events != nullptr)
    state->events->on_tray_menu_opening();
}

void free_item(gpointer data, GClosure*) {
  delete static_cast<MenuItemData*>(data);
}

// AppIndicator loads its icon from a file: the embedded glyph goes to the
// user's runtime folder, written as the store writes its files.
std::expected<std::filesystem::path, store::Error> write_icon(std::string_view png) {
  std::filesystem::path dir = std::filesystem::path(g_get_user_runtime_dir()) / kIdentifier;
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
    return std::unexpected(store::Error{store::Code::create_directory_failed, dir.string(),
                                        ostrel::fs::os_error(errno)});
  }
  auto written = store::write_file_atomic(dir / "tray-template.png", png);
  if (!written)
    return std::unexpected(written.error());
  return dir;
}

}  // namespace

GtkPlatform::State::~State() {
  if (indicator != nullptr)
    g_object_unref(indicator);
}

std::expected<void, Error> GtkPlatform::create_tray(const TrayOptions& options) {
  GtkWidget* menu = gtk_menu_new();
  // No hover panel here: the week's usage heads the menu, as a line that does nothing. Its
  // text is set before the menu can first be shown (set_tray_usage).
  state_->tray_usage = gtk_menu_item_new_with_label("");
  gtk_widget_set_sensitive(state_->tray_usage, FALSE);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), state_->tray_usage);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
  for (const auto& entry : options.menu) {
    const std::string text(entry.text);
    GtkWidget* item = entry.check ? gtk_check_menu_item_new_with_label(text.c_str())
                                  : gtk_menu_item_new_with_label(text.c_str());
    if (item == nullptr)
      return std::unexpected(Error{Code::tray_failed, "menu item " + std::string(entry.id), {}});
    if (entry.check)
      state_->tray_checks.emplace_back(entry.id, item);
    g_signal_connect_data(item, "activate", G_CALLBACK(on_item),
                          new MenuItemData{state_.get(), std::string(entry.id)}, free_item,
                          GConnectFlags{});
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  // The fallback icon pops this menu up itself; an indicator host may show it
  // without GTK knowing, so the check marks are also kept current after each switch.
  g_signal_connect(menu, "show", G_CALLBACK(on_menu_shown), state_.get());
  gtk_widget_show_all(menu);

  auto dir = write_icon(options.icon_png);
  if (!dir)
    return std::unexpected(
        Error{Code::tray_icon_unwritable, dir.error().subject, store::message(dir.error())});
  const std::string id(kIdentifier);
  state_->tray_fallback = std::make_unique<TrayFallback>(TrayFallback{
      state_.get(), (*dir / "tray-template.png").string(), std::string(options.tooltip)});
  auto* indicator = static_cast<AppIndicator*>(
      g_object_new(ostrel_indicator_get_type(), "id", id.c_str(), "category", "ApplicationStatus",
                   "icon-name", "tray-template", "icon-theme-path", dir->c_str(), nullptr));
  if (indicator == nullptr)
    return std::unexpected(Error{Code::tray_failed, "tray icon", {}});
  g_object_set_data(G_OBJECT(indicator), kFallbackKey, state_->tray_fallback.get());
  // Indicator hosts show the title as the icon's tooltip.
  app_indicator_set_title(indicator, std::string(options.tooltip).c_str());
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  state_->indicator = G_OBJECT(indicator);
  state_->tray_menu = menu;
  return {};
}

void GtkPlatform::set_tray_usage(std::string_view text) {
  if (state_->tray_usage != nullptr)
    gtk_menu_item_set_label(GTK_MENU_ITEM(state_->tray_usage), std::string(text).c_str());
}

void GtkPlatform::set_tray_item_checked(std::string_view id, bool checked) {
  for (const auto& [item_id, widget] : state_->tray_checks) {
    if (item_id != id)
      continue;
    // Setting the mark activates the item; that is not the user's choice.
    g_signal_handlers_block_matched(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                    reinterpret_cast<gpointer>(on_item), nullptr);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), checked ? TRUE : FALSE);
    g_signal_handlers_unblock_matched(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                      reinterpret_cast<gpointer>(on_item), nullptr);
  }
}

}  // namespace ostrel::shell::gtk
