// Serves the embedded interface document from ostrel://localhost/.
#include <gio/gio.h>

#include <cstdlib>
#include <string>

#include "shell/app_config.h"
#include "shell/embedded_files.h"
#include "shell/folder_file.h"
#include "shell/platform/gtk/gtk_state.h"
#include "shell/url_rule.h"

namespace ostrel::shell::gtk {
namespace {

void finish(WebKitURISchemeRequest* request, GBytes* bytes, std::string_view path) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response,
                                              std::string(content_type_for(path)).c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void not_found(WebKitURISchemeRequest* request, const std::string& path) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

#if OSTREL_DEV
// Dev builds may serve the page from a folder (OSTREL_DEV_INTERFACE_DIR) instead
// of the embedded set, e.g. a test page. Only regular files inside it are served:
// a link that leads out of the folder is not followed.
bool serve_dev_folder(WebKitURISchemeRequest* request, const std::string& path) {
  const char* dir = std::getenv("OSTREL_DEV_INTERFACE_DIR");
  if (dir == nullptr || *dir == '\0')
    return false;
  auto body = read_file_inside(dir, path);
  if (!body) {
    not_found(request, path);
    return true;
  }
  GBytes* bytes = g_bytes_new(body->data(), body->size());
  finish(request, bytes, path);
  g_bytes_unref(bytes);
  return true;
}
#endif

void on_request(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  if (uri == nullptr || !is_own_page(uri) || raw_path == nullptr) {
    not_found(request, uri != nullptr ? uri : "");
    return;
  }
  std::string path = raw_path;
  while (!path.empty() && path.front() == '/')
    path.erase(0, 1);
  if (path.empty())
    path = "index.html";
#if OSTREL_DEV
  if (serve_dev_folder(request, path))
    return;
#endif
  const EmbeddedFile* file = find_embedded(interface_assets(), path);
  if (file == nullptr) {
    not_found(request, path);
    return;
  }
  // The bytes are static: no copy.
  GBytes* bytes = g_bytes_new_static(file->bytes.data(), file->bytes.size());
  finish(request, bytes, path);
  g_bytes_unref(bytes);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context) {
  const std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, nullptr, nullptr);
  // Secure and CORS-enabled, so the page may call the service with its API key header.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace ostrel::shell::gtk
