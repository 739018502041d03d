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
  int status;
  std::string body;
  // Sends only this many bytes of the body while announcing all of it.
  std::size_t cut_after = std::string::npos;
  // Waits this long before answering (less when the server stops).
  int hold_ms = 0;
  // Sends the body one byte at a time, this long apart (0: all at once).
  int byte_interval_ms = 0;
  // A Location header, for redirects.
  std::string location{};
  // The body is sent this many times over, so a large answer needs little memory.
  std::size_t repeat = 1;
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
  // Waits `ms`; false as soon as the server stops or the client has gone.
  bool pause(int fd, int ms) const;

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> requested_;
  std::thread thread_;
};

}  // namespace ostrel::update::testing
