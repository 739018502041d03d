/*
 * Serves canned HTTP answers on loopback from a single thread, which finishes one connection
 * before it takes the next. A test registers answers by path, and the thread looks them up as
 * requests arrive; mutex_ guards the answers and the list of requested paths. An answer can be
 * delayed, dripped out, repeated or cut short.
 */
#include "local_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace ostrel::update::testing {

namespace {

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // send may take part of the data, hence the loop. MSG_NOSIGNAL turns a client that has gone
    // into an error return, where SIGPIPE would kill the test process.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0)
      return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

}  // namespace

LocalServer::LocalServer() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is zero, so the system picks a free one and getsockname reads it back.
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 16) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
  // Started last, when the socket is already listening and the port is known.
  thread_ = std::thread([this] { serve(); });
}

LocalServer::~LocalServer() {
  // The thread must have ended before the socket closes, or it could poll a descriptor number that
  // has been reused.
  stop_ = true;
  thread_.join();
  ::close(listen_fd_);
}

void LocalServer::answer(const std::string& path, Answer answer) {
  std::lock_guard lock(mutex_);
  answers_.insert_or_assign(path, std::move(answer));
}

std::string LocalServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> LocalServer::requested_paths() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

void LocalServer::serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // An idle server notices stop_ within about 50 ms.
    if (::poll(&p, 1, 50) <= 0)
      continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
      continue;
    handle(fd);
    ::close(fd);
  }
}

void LocalServer::handle(int fd) {
  std::string request;
  char buf[4096];
  // The headers may arrive in pieces, so it reads until the blank line that ends them.
  while (request.find("\r\n\r\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0)
      return;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0)
      return;
    request.append(buf, static_cast<std::size_t>(n));
  }
  auto first_space = request.find(' ');
  auto second_space = request.find(' ', first_space + 1);
  // For "GET /feed HTTP/1.1" the spaces are at 3 and 9, which gives 5 characters from index 4:
  // "/feed".
  std::string path = request.substr(first_space + 1, second_space - first_space - 1);

  Answer answer{404, "not found"};
  {
    std::lock_guard lock(mutex_);
    requested_.push_back(path);
    // Copied under the lock, so a slow reply does not block the test's own calls.
    if (auto it = answers_.find(path); it != answers_.end())
      answer = it->second;
  }
  if (!pause(fd, answer.hold_ms))
    return;
  std::string head =
      "HTTP/1.1 " + std::to_string(answer.status) + " " + reason(answer.status) + "\r\n";
  if (!answer.location.empty())
    head += "Location: " + answer.location + "\r\n";
  if (answer.status != 204) {
    // Promises the full length even when cut_after shortens the body: 10 bytes cut to 4 still
    // announce 10, and the client sees the connection end early.
    head += "Content-Length: " + std::to_string(answer.body.size() * answer.repeat) + "\r\n";
  }
  head += "Connection: close\r\n\r\n";
  if (!send_all(fd, head) || answer.status == 204)
    return;
  std::string_view body = std::string_view(answer.body).substr(0, answer.cut_after);
  if (answer.byte_interval_ms > 0) {
    for (std::size_t i = 0; i < body.size() && !stop_; ++i) {
      if (!send_all(fd, body.substr(i, 1)) || !pause(fd, answer.byte_interval_ms))
        return;
    }
    return;
  }
  for (std::size_t i = 0; i < answer.repeat && !stop_; ++i) {
    if (!send_all(fd, body))
      return;
  }
}

bool LocalServer::pause(int fd, int ms) const {
  // Waits in steps of 10 ms, so 25 becomes three steps, and 0 returns true at once.
  for (int waited = 0; waited < ms; waited += 10) {
    if (stop_)
      return false;
    pollfd p{fd, POLLIN, 0};
    char c;
    // Readable with nothing to peek at means the client has closed; peeking leaves real data in
    // place.
    if (::poll(&p, 1, 10) > 0 && ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
      return false;
  }
  return true;
}

}  // namespace ostrel::update::testing
