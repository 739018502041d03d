// The reference for the start-up benchmark: a bare GTK + WebKitGTK program with
// one window and a 2 KB document. Prints "loaded main" when the document's
// scripts have run, like a dev build of the app with OSTREL_DEV_TRACE_LOAD=1.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED)
    return;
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

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 320, 268);
  GtkWidget* view = webkit_web_view_new();
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), document().c_str(), "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
