/*
 * Gives each accepted task a thread of its own, kept in a list until a later `start` or `stop`
 * joins it.
 */
#include "shell/task_runner.h"

#include <system_error>

namespace ostrel::shell {

TaskRunner::~TaskRunner() {
  stop();
}

bool TaskRunner::start(Task task) {
  std::lock_guard lock(mutex_);
  if (stopped_)
    return false;
  // Finished workers are joined here, so the list stays as short as the tasks in flight.
  for (auto it = workers_.begin(); it != workers_.end();) {
    // The flag is set after the task returns, so this join waits only for a thread that is about
    // to end.
    if (it->done->load()) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([this, task = std::move(task), done] {
      task(cancelled_);
      done->store(true);
    });
    workers_.push_back(Worker{std::move(thread), std::move(done)});
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void TaskRunner::stop() {
  std::list<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    cancelled_ = true;
    // Taken out of the shared list so that the joins happen without the lock: a running task that
    // calls `start` then gets false, where holding the lock would leave both waiting forever.
    workers.swap(workers_);
  }
  for (auto& w : workers)
    w.thread.join();
}

}  // namespace ostrel::shell
