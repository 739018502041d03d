/*
 * Runs one blocking GET through libcurl and collects the body in memory. http_get sets up a handle
 * for the call and passes a Transfer on its own stack to the callbacks: on_data appends to the
 * body and reports progress, on_progress polls the cancel flag. A callback can only make libcurl
 * stop, so after the transfer http_get works out from the flags and the result code which error to
 * return.
 */
#include "update/http_fetch.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace ostrel::update {

namespace {

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// State of one request, shared by http_get and the callbacks. `curl` and `options` are borrowed
// and must outlive the transfer.
struct Transfer {
  CURL* curl = nullptr;
  const FetchOptions* options = nullptr;
  HttpResponse response;
  bool too_large = false;
  std::uint64_t last_reported = 0;
  std::chrono::steady_clock::time_point last_report_time{};

  std::optional<std::uint64_t> total() const {
    curl_off_t length = -1;
    // libcurl gives -1 when the length is unknown, which becomes nullopt here.
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
        length < 0) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(length);
  }

  // Progress goes out at most every 100 ms or 256 KiB, and once at the end.
  void report(bool final) {
    if (!options->progress)
      return;
    std::uint64_t done = response.body.size();
    auto now = std::chrono::steady_clock::now();
    // Both limits must be unmet to stay silent: 300 KiB after 10 ms is reported, and so is 1 KiB
    // after 150 ms, but 1 KiB after 10 ms is not. The body only grows, so the unsigned subtraction
    // can't wrap.
    if (!final && done - last_reported < 256 * 1024 &&
        now - last_report_time < std::chrono::milliseconds(100)) {
      return;
    }
    last_reported = done;
    last_report_time = now;
    options->progress(done, total());
  }
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  // Tested before appending, so the body never exceeds the limit: with a limit of 1000 and 900
  // bytes held, a block of 200 is refused whole. A limit of 0 means none.
  if (t->options->max_bytes != 0 && t->response.body.size() + n > t->options->max_bytes) {
    t->too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  t->response.body.append(data, n);
  t->report(false);
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* t = static_cast<const Transfer*>(user);
  // A non-zero result makes libcurl abort the transfer.
  return t->options->cancel != nullptr && t->options->cancel->load() ? 1 : 0;
}

}  // namespace

std::expected<HttpResponse, std::string> http_get(const std::string& url,
                                                  const FetchOptions& options) {
  static std::once_flag global_init;
  // Global initialisation has to come before the first handle and happens once, even when several
  // threads fetch at the same time.
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl)
    return std::unexpected(std::string(curl_easy_strerror(CURLE_FAILED_INIT)));
  Transfer transfer;
  transfer.curl = curl.get();
  transfer.options = &options;
  transfer.last_report_time = std::chrono::steady_clock::now();

  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // The first address may be plain http, but a redirect to http makes the transfer fail.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // A transfer that stalls for a minute is given up.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  if (options.timeout_seconds > 0)
    curl_easy_setopt(c, CURLOPT_TIMEOUT, options.timeout_seconds);
  if (!options.user_agent.empty())
    curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

  if (options.cancel != nullptr) {
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    // Progress callbacks are off by default; without this line on_progress would not be called and
    // cancelling would have no effect.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }

  CURLcode rc = curl_easy_perform(c);
  // Looked at before `rc`, because an aborted transfer also returns an error code. A cancel that
  // arrives just as the transfer completes still counts, and the body is dropped.
  if (options.cancel != nullptr && options.cancel->load())
    return std::unexpected(std::string("已取消"));
  // Also ahead of `rc`, which would only speak of a failed write and not of the limit.
  if (transfer.too_large) {
    return std::unexpected("文件超过 " + std::to_string(options.max_bytes) + " 字节的上限");
  }
  if (rc != CURLE_OK) {
    // libcurl does not fill the buffer for every failure, so the code's general text stands in
    // when it is empty.
    return std::unexpected(error[0] != '\0' ? std::string(error)
                                            : std::string(curl_easy_strerror(rc)));
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  // The closing report is for 2xx answers only: 204 / 100 is 2, 404 / 100 is 4.
  if (transfer.response.status / 100 == 2)
    transfer.report(true);
  return std::move(transfer.response);
}

}  // namespace ostrel::update
