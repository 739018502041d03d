// GIO's file monitor (inotify on Linux) on the folder, its events filtered by name. GIO
// watches a folder that does not exist yet from its nearest parent and picks it up once it
// is made.
#include <gio/gio.h>

#include <algorithm>

#include "shell/platform/gtk/gtk_platform.h"

namespace ostrel::shell::gtk {
namespace {

class GioFileWatch final : public FileWatch {
 public:
  GioFileWatch(GFileMonitor* monitor, std::vector<std::string> names,
               std::function<void()> on_change)
      : monitor_(monitor), names_(std::move(names)), on_change_(std::move(on_change)) {
    g_signal_connect(monitor_, "changed", G_CALLBACK(on_changed), this);
  }
  ~GioFileWatch() override {
    g_signal_handlers_disconnect_by_data(monitor_, this);
    g_file_monitor_cancel(monitor_);
    g_object_unref(monitor_);
  }
  GioFileWatch(const GioFileWatch&) = delete;
  GioFileWatch& operator=(const GioFileWatch&) = delete;

 private:
  // With moves watched, a rename inside the folder names both ends (`other` is where it
  // landed), and one from or to outside comes as moved in or out.
  static void on_changed(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent,
                         gpointer data) {
    auto* self = static_cast<GioFileWatch*>(data);
    if (self->watched(file) || self->watched(other))
      self->on_change_();
  }

  bool watched(GFile* entry) const {
    if (entry == nullptr)
      return false;
    char* name = g_file_get_basename(entry);
    const bool found = name != nullptr && std::ranges::find(names_, name) != names_.end();
    g_free(name);
    return found;
  }

  GFileMonitor* monitor_;
  std::vector<std::string> names_;
  std::function<void()> on_change_;
};

}  // namespace

std::expected<std::unique_ptr<FileWatch>, Error> GtkPlatform::watch_files(
    const std::filesystem::path& folder, std::vector<std::string> names,
    std::function<void()> on_change) {
  GFile* file = g_file_new_for_path(folder.c_str());
  GError* error = nullptr;
  GFileMonitor* monitor =
      g_file_monitor_directory(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
  g_object_unref(file);
  if (monitor == nullptr) {
    Error failed{Code::watch_failed, folder.string(), error != nullptr ? error->message : ""};
    if (error != nullptr)
      g_error_free(error);
    return std::unexpected(failed);
  }
  return std::make_unique<GioFileWatch>(monitor, std::move(names), std::move(on_change));
}

}  // namespace ostrel::shell::gtk
