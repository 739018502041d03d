#include "http/http_fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace ostrel::http {

namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

enum class Abort { none, cancelled, deadline, stalled };

struct Transfer {
  CURL* curl = nullptr;
  const FetchOptions* options = nullptr;
  const BodySink* sink = nullptr;
  std::uint64_t received = 0;
  bool too_large = false;
  std::optional<std::string> sink_error;
  Abort abort = Abort::none;
  Clock::time_point start{};
  Clock::time_point last_data{};
  std::uint64_t last_reported = 0;
  Clock::time_point last_report_time{};

  std::optional<std::uint64_t> total() const {
    curl_off_t length = -1;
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
    auto now = Clock::now();
    if (!final && received - last_reported < 256 * 1024 &&
        now - last_report_time < std::chrono::milliseconds(100)) {
      return;
    }
    last_reported = received;
    last_report_time = now;
    options->progress(received, total());
  }
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (t->options->max_bytes != 0 && t->received + n > t->options->max_bytes) {
    t->too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (auto taken = (*t->sink)(std::string_view(data, n)); !taken) {
    t->sink_error = std::move(taken.error());
    return CURL_WRITEFUNC_ERROR;
  }
  t->received += n;
  t->last_data = Clock::now();
  t->report(false);
  return n;
}

// libcurl calls this often while data flows and about once a second while it does
// not, so the deadline and the stall limit are kept to within a second.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  const FetchOptions& o = *t->options;
  auto now = Clock::now();
  if (o.cancel != nullptr && o.cancel->load()) {
    t->abort = Abort::cancelled;
  } else if (o.deadline.count() > 0 && now - t->start >= o.deadline) {
    t->abort = Abort::deadline;
  } else if (o.stall_limit.count() > 0 && now - t->last_data >= o.stall_limit) {
    t->abort = Abort::stalled;
  }
  return t->abort == Abort::none ? 0 : 1;
}

std::string duration_text(std::chrono::seconds d) {
  if (d.count() % 60 == 0)
    return std::to_string(d.count() / 60) + " 分钟";
  return std::to_string(d.count()) + " 秒";
}

}  // namespace

std::expected<long, std::string> http_fetch(const std::string& url, const FetchOptions& options,
                                            const BodySink& sink) {
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl)
    return std::unexpected(options.what + "失败: " + curl_easy_strerror(CURLE_FAILED_INIT));
  Transfer transfer;
  transfer.curl = curl.get();
  transfer.options = &options;
  transfer.sink = &sink;
  transfer.start = transfer.last_data = transfer.last_report_time = Clock::now();

  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_limit.count()));
  curl_slist* list = nullptr;
  for (const std::string& header : options.headers) {
    curl_slist* longer = curl_slist_append(list, header.c_str());
    if (longer == nullptr) {
      curl_slist_free_all(list);
      return std::unexpected(options.what + "失败: " + curl_easy_strerror(CURLE_OUT_OF_MEMORY));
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
  switch (transfer.abort) {
    case Abort::cancelled:
      return std::unexpected(options.what + "失败: 已取消");
    case Abort::deadline:
      return std::unexpected(options.what + "超时（超过 " + duration_text(options.deadline) + "）");
    case Abort::stalled:
      return std::unexpected(options.what + "停滞：" + std::to_string(options.stall_limit.count()) +
                             " 秒没有收到数据");
    case Abort::none:
      break;
  }
  if (transfer.sink_error)
    return std::unexpected(std::move(*transfer.sink_error));
  if (transfer.too_large) {
    return std::unexpected(options.what + "失败: 文件超过 " + std::to_string(options.max_bytes) +
                           " 字节的上限");
  }
  if (rc != CURLE_OK) {
    return std::unexpected(
        options.what + "失败: " + (error[0] != '\0' ? std::string(error) : curl_easy_strerror(rc)));
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status / 100 == 2)
    transfer.report(true);
  return status;
}

std::expected<HttpResponse, std::string> http_get(const std::string& url,
                                                  const FetchOptions& options) {
  HttpResponse response;
  auto status = http_fetch(url, options, [&response](std::string_view piece) {
    response.body.append(piece);
    return std::expected<void, std::string>();
  });
  if (!status)
    return std::unexpected(std::move(status.error()));
  response.status = *status;
  return response;
}

}  // namespace ostrel::http
