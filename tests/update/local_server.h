// A tiny HTTP/1.1 server on 127.0.0.1 for the updater's tests: canned answers by
// path, one connection at a time, every connection closed after its answer.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace ostrel::update::testing {

struct Answer {
  Answer(int status, std::string body, std::size_t cut_after = std::string::npos, int hold_ms = 0)
      : status(status), body(std::move(body)), cut_after(cut_after), hold_ms(hold_ms) {}

  int status;
  std::string body;
  // Sends only this many bytes of the body while announcing all of it.
  std::size_t cut_after;
  // Waits this long before answering (less when the server stops).
  int hold_ms;
};

class LocalServer {
 public:
  LocalServer();
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  void answer(const std::string& path, Answer answer);
  [[nodiscard]] std::string url(std::string_view path = "") const;
  [[nodiscard]] std::vector<std::string> requested_paths() const;

 private:
  void serve();
  void handle(int fd);

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> requested_;
  std::thread thread_;
};

}  // namespace ostrel::update::testing
