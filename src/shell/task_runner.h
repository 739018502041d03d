// The shell's runner of background commands: each task on a thread of its own, so
// a slow update download never waits behind a check. The shell owns it and stops it
// before the platform and the commands go away.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace ostrel::shell {

class TaskRunner {
 public:
  using Task = std::function<void(const std::atomic<bool>& cancelled)>;

  TaskRunner() = default;
  ~TaskRunner();
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  // Starts `task`, or returns false when stopped or no thread can be started.
  bool start(Task task);

  // Tells running tasks to give up (`cancelled` becomes true), waits for them, and
  // refuses new ones.
  void stop();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;  // guards workers_ and stopped_
  std::list<Worker> workers_;
  bool stopped_ = false;
};

}  // namespace ostrel::shell
