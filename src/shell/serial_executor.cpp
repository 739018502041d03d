/*
 * Callers put tasks in a queue under a mutex, and one worker takes them out until `stop` sets the
 * flag.
 */
#include "shell/serial_executor.h"

namespace ostrel::shell {

// Relies on `worker_` being declared last: the mutex, queue and flag must exist before the new
// thread enters `loop`.
SerialExecutor::SerialExecutor() : worker_([this] { loop(); }) {}

SerialExecutor::~SerialExecutor() {
  stop();
}

void SerialExecutor::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_)
      return;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void SerialExecutor::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_one();
  // Lets `stop` be called again, as the destructor does after an explicit stop.
  if (worker_.joinable())
    worker_.join();
}

void SerialExecutor::loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_)
        return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs without the lock, so a task may itself post, and `post` does not wait for a slow task.
    task();
  }
}

}  // namespace ostrel::shell
