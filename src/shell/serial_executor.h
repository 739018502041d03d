// One worker thread that runs tasks one at a time, in the order posted. The
// configuration operations run here so they never overlap and never block the
// main loop (restarting Codex waits for outside programs).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ostrel::shell {

class SerialExecutor {
 public:
  SerialExecutor();
  ~SerialExecutor();
  SerialExecutor(const SerialExecutor&) = delete;
  SerialExecutor& operator=(const SerialExecutor&) = delete;

  // Queues a task. After `stop`, tasks are dropped.
  void post(std::function<void()> task);

  // Lets the running task finish, drops the queued ones and joins the thread.
  void stop();

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace ostrel::shell
