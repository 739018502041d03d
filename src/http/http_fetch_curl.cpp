// Linux: libcurl, with the proxy GIO's resolver names for each address, so that these
// requests go the way the web views' do (the desktop's settings, else the environment).
#include <curl/curl.h>
#include <gio/gio.h>

#include <memory>
#include <mutex>

#include "http/http_fetch.h"
#include "http/transfer_limits.h"

namespace ostrel::http {

namespace {

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Transfer {
  CURL* curl = nullptr;
  const FetchOptions* options = nullptr;
  const BodySink* sink = nullptr;
  std::uint64_t received = 0;
  bool sink_refused = false;
  std::optional<Stop> stop;
  Clock::time_point start{};
  Clock::time_point last_data{};
  ProgressThrottle progress;

  std::optional<std::uint64_t> total() const {
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
        length < 0) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(length);
  }
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (t->options->max_bytes != 0 && t->received + n > t->options->max_bytes) {
    t->stop = Stop::too_large;
    return CURL_WRITEFUNC_ERROR;
  }
  if (!(*t->sink)(std::string_view(data, n))) {
    t->sink_refused = true;
    return CURL_WRITEFUNC_ERROR;
  }
  t->received += n;
  t->last_data = Clock::now();
  t->progress.report(*t->options, t->received, t->total(), false);
  return n;
}

// libcurl calls this often while data flows and about once a second while it does
// not, so the deadline and the stall limit are kept to within a second.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // A body over the limit has already stopped the transfer; that stays its reason.
  if (!t->stop)
    t->stop = due_stop(*t->options, t->start, t->last_data, Clock::now());
  return t->stop ? 1 : 0;
}

struct StrvDeleter {
  void operator()(gchar** list) const { g_strfreev(list); }
};

// GIO's answer for the address: "direct://" or a proxy's URI (http, https, socks),
// which libcurl takes as it is. Without an answer libcurl keeps to the environment.
std::optional<std::string> proxy_for(const std::string& url) {
  GError* error = nullptr;
  std::unique_ptr<gchar*, StrvDeleter> uris(
      g_proxy_resolver_lookup(g_proxy_resolver_get_default(), url.c_str(), nullptr, &error));
  if (error != nullptr) {
    g_error_free(error);
    return std::nullopt;
  }
  if (!uris || uris.get()[0] == nullptr)
    return std::nullopt;
  const std::string first = uris.get()[0];
  return first == "direct://" ? std::string() : first;
}

}  // namespace

std::expected<long, Error> http_fetch(const std::string& url, const FetchOptions& options,
                                      const BodySink& sink) {
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl)
    return std::unexpected(
        Error{Code::transfer_failed, url, curl_easy_strerror(CURLE_FAILED_INIT)});
  Transfer transfer;
  transfer.curl = curl.get();
  transfer.options = &options;
  transfer.sink = &sink;
  transfer.start = transfer.last_data = Clock::now();

  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // An empty proxy is a direct connection, whatever the environment says.
  const std::optional<std::string> proxy = proxy_for(url);
  if (proxy)
    curl_easy_setopt(c, CURLOPT_PROXY, proxy->c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_limit.count()));
  curl_slist* list = nullptr;
  for (const std::string& header : options.headers) {
    curl_slist* longer = curl_slist_append(list, header.c_str());
    if (longer == nullptr) {
      curl_slist_free_all(list);
      return std::unexpected(
          Error{Code::transfer_failed, url, curl_easy_strerror(CURLE_OUT_OF_MEMORY)});
    }
    list = longer;
  }
  std::unique_ptr<curl_slist, ListDeleter> headers(list);
  if (headers)
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (!options.user_agent.empty())
    curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

  CURLcode rc = curl_easy_perform(c);
  if (transfer.sink_refused)
    return std::unexpected(Error{Code::sink_refused, url, {}});
  if (transfer.stop)
    return std::unexpected(stop_error(*transfer.stop, options, url));
  if (rc != CURLE_OK) {
    return std::unexpected(Error{Code::transfer_failed, url,
                                 error[0] != '\0' ? std::string(error) : curl_easy_strerror(rc)});
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status / 100 == 2)
    transfer.progress.report(options, transfer.received, transfer.total(), true);
  return status;
}

}  // namespace ostrel::http
