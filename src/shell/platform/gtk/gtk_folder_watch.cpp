// GIO's file monitor (inotify on Linux) on a folder. GIO watches a folder that does not
// exist yet from its nearest parent and picks it up once it is made.
#include <gio/gio.h>

#include "shell/platform/gtk/gtk_platform.h"

namespace ostrel::shell::gtk {
namespace {

class GioFolderWatch final : public FolderWatch {
 public:
  GioFolderWatch(GFileMonitor* monitor, Platform::FolderChange on_change)
      : monitor_(monitor), on_change_(std::move(on_change)) {
    g_signal_connect(monitor_, "changed", G_CALLBACK(on_changed), this);
  }
  ~GioFolderWatch() override {
    g_signal_handlers_disconnect_by_data(monitor_, this);
    g_file_monitor_cancel(monitor_);
    g_object_unref(monitor_);
  }
  GioFolderWatch(const GioFolderWatch&) = delete;
  GioFolderWatch& operator=(const GioFolderWatch&) = delete;

 private:
  // With moves watched, a rename inside the folder names both ends (`other` is where it
  // landed), and one from or to outside comes as moved in or out.
  static void on_changed(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent,
                         gpointer data) {
    auto* self = static_cast<GioFolderWatch*>(data);
    for (GFile* entry : {file, other}) {
      if (entry == nullptr)
        continue;
      char* name = g_file_get_basename(entry);
      if (name != nullptr)
        self->on_change_(name);
      g_free(name);
    }
  }

  GFileMonitor* monitor_;
  Platform::FolderChange on_change_;
};

}  // namespace

std::expected<std::unique_ptr<FolderWatch>, std::string> GtkPlatform::watch_folder(
    const std::filesystem::path& folder, FolderChange on_change) {
  GFile* file = g_file_new_for_path(folder.c_str());
  GError* error = nullptr;
  GFileMonitor* monitor =
      g_file_monitor_directory(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
  g_object_unref(file);
  if (monitor == nullptr) {
    std::string text =
        "无法监视 " + folder.string() + "：" + (error != nullptr ? error->message : "");
    if (error != nullptr)
      g_error_free(error);
    return std::unexpected(text);
  }
  return std::make_unique<GioFolderWatch>(monitor, std::move(on_change));
}

}  // namespace ostrel::shell::gtk
