// Serves the embedded interface document from ostrel://localhost/.
#include <gio/gio.h>

#include <string>

#include "shell/app_config.h"
#include "shell/page_request.h"
#include "shell/platform/gtk/gtk_state.h"

namespace ostrel::shell::gtk {
namespace {

// Answers one request in full, with either an error or a complete response, before returning.
void on_request(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Either pointer may be null and must not become a string_view; such a request ends as not
  // found.
  auto answer = uri != nullptr && path != nullptr
                    ? answer_page_request(uri, path, interface_assets())
                    : std::nullopt;
  if (!answer) {
    GError* error =
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri != nullptr ? uri : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // Embedded bytes are static: no copy. Read ones are copied into the response.
  const std::string_view body = answer->bytes();
  // A read body lives in the local answer and dies on return, while the stream may be read later,
  // hence the copy.
  GBytes* bytes = answer->read ? g_bytes_new(body.data(), body.size())
                               : g_bytes_new_static(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_content_type(response, std::string(answer->content_type).c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The response holds its own reference to the stream, and the stream to the bytes, so only the
  // local references are dropped here.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

// Registration belongs to one context. After the last window is released the context is dropped,
// so create_context calls this again for the next one, before a view loads the page.
void register_page_scheme(WebKitWebContext* context) {
  const std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, nullptr, nullptr);
  // Secure and CORS-enabled, so the page may call the service with its API key header.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace ostrel::shell::gtk
