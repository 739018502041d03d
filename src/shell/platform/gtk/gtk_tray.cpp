// The tray icon through Ayatana AppIndicator (StatusNotifierItem). The protocol
// reports neither pointer enter/leave nor clicks on the icon, so on this backend
// the hover panel and the left click are not available; the menu is complete.
#include <libayatana-appindicator/app-indicator.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "shell/atomic_file.h"
#include "shell/platform/gtk/gtk_state.h"

namespace ostrel::shell::gtk {
namespace {

struct MenuItemData {
  GtkPlatform::State* state;
  std::string id;
};

void on_item(GtkMenuItem*, gpointer data) {
  auto* item = static_cast<MenuItemData*>(data);
  if (item->state->events != nullptr)
    item->state->events->on_tray_menu(item->id);
}

void free_item(gpointer data, GClosure*) {
  delete static_cast<MenuItemData*>(data);
}

// AppIndicator loads its icon from a file: the embedded glyph goes to the
// user's runtime folder.
std::expected<std::filesystem::path, std::string> write_icon(std::string_view png) {
  std::filesystem::path dir = std::filesystem::path(g_get_user_runtime_dir()) / kIdentifier;
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
    return std::unexpected("无法创建目录 " + dir.string() + "：" + std::strerror(errno));
  }
  auto written = write_file_atomic(dir / "tray-template.png", png);
  if (!written)
    return std::unexpected(written.error());
  return dir;
}

}  // namespace

std::expected<void, std::string> GtkPlatform::create_tray(const TraySpec& spec) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& entry : spec.menu) {
    GtkWidget* item = gtk_menu_item_new_with_label(std::string(entry.text).c_str());
    if (item == nullptr)
      return std::unexpected("menu item " + std::string(entry.id));
    g_signal_connect_data(item, "activate", G_CALLBACK(on_item),
                          new MenuItemData{state_.get(), std::string(entry.id)}, free_item,
                          GConnectFlags{});
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);

  auto dir = write_icon(spec.icon_png);
  if (!dir)
    return std::unexpected(dir.error());
  const std::string id(kIdentifier);
  AppIndicator* indicator = app_indicator_new_with_path(
      id.c_str(), "tray-template", APP_INDICATOR_CATEGORY_APPLICATION_STATUS, dir->c_str());
  if (indicator == nullptr)
    return std::unexpected(std::string("tray icon"));
  // Indicator hosts show the title as the icon's tooltip.
  app_indicator_set_title(indicator, std::string(spec.tooltip).c_str());
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  state_->indicator = G_OBJECT(indicator);
  state_->tray_menu = menu;
  return {};
}

}  // namespace ostrel::shell::gtk
