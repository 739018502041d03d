// The reference for the start-up benchmark: a bare GTK + WebKitGTK program with
// one window and a 2 KB document. Prints "loaded main" when the document's
// scripts have run, like a dev build of the app with OSTREL_DEV_TRACE_LOAD=1.
// With --rebuild it does what the app does with a hidden window's view, on signals:
// (not SIGUSR1, which JavaScriptCore takes for its collector) SIGHUP destroys the window, its view
// and its own web context (the engine's processes end) and prints "released main"; SIGUSR2 builds
// all three again and shows the window once its document has loaded.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Bare {
  bool rebuild = false;
  WebKitWebContext* context = nullptr;
  GtkWidget* window = nullptr;
  bool show_when_loaded = false;
};

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED)
    return;
  auto* bare = static_cast<Bare*>(data);
  if (bare->show_when_loaded)
    gtk_widget_show_all(bare->window);
  std::printf("loaded main\n");
  std::fflush(stdout);
}

std::string document() {
  std::string html =
      "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>bare</title>"
      "<style>body{margin:0;font:13px sans-serif;background:#f3f1ec;color:#1c1a17}</style></head>"
      "<body><div id=\"root\"></div><script>document.getElementById('root').textContent='ready';"
      "</script>";
  while (html.size() < 2048 - 16)
    html += "<p>padding</p>";
  return html + "</body></html>";
}

void build(Bare& bare) {
  bare.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(bare.window), 320, 268);
  if (bare.rebuild)
    bare.context = webkit_web_context_new();
  GtkWidget* view =
      bare.rebuild
          ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", bare.context, nullptr))
          : webkit_web_view_new();
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &bare);
  if (!bare.rebuild)
    g_signal_connect(bare.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(bare.window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), document().c_str(), "about:blank");
  if (!bare.show_when_loaded)
    gtk_widget_show_all(bare.window);
}

gboolean on_release(gpointer data) {
  auto* bare = static_cast<Bare*>(data);
  if (bare->window != nullptr) {
    gtk_widget_destroy(bare->window);
    g_object_unref(bare->context);
    bare->window = nullptr;
    bare->context = nullptr;
    std::printf("released main\n");
    std::fflush(stdout);
  }
  return G_SOURCE_CONTINUE;
}

gboolean on_rebuild(gpointer data) {
  auto* bare = static_cast<Bare*>(data);
  if (bare->window == nullptr) {
    bare->show_when_loaded = true;
    build(*bare);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  Bare bare;
  bare.rebuild = argc > 1 && std::strcmp(argv[1], "--rebuild") == 0;
  if (bare.rebuild) {
    g_unix_signal_add(SIGHUP, on_release, &bare);
    g_unix_signal_add(SIGUSR2, on_rebuild, &bare);
  }
  build(bare);
  gtk_main();
  return 0;
}
