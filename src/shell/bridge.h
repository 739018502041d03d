// The page <-> native bridge: takes a message a page posted, runs the command it
// names, and answers {"ok":true,"value":...} or {"ok":false,"error":"text"} exactly
// once. Serial commands run on the serial executor, background commands on the task
// runner, main-loop commands (the shell's own) at once; answers and a command's
// events reach the page on the main loop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "commands/command_set.h"
#include "shell/platform/platform.h"
#include "shell/serial_executor.h"
#include "shell/task_runner.h"

namespace ostrel::shell {

using commands::CommandResult;

// Receives the encoded answer, on the main loop.
using JsReply = std::function<void(std::string answer)>;

class Bridge {
 public:
  Bridge(Platform& platform, const commands::CommandSet& commands, SerialExecutor& executor,
         TaskRunner& runner);

  // One message {"cmd": name, "args": {...}} from the page of window `label`.
  // Called on the main loop.
  void handle(std::string_view label, std::string_view message, JsReply reply);

  // Calls whose command runs off the main loop and has not answered yet.
  [[nodiscard]] int unanswered() const { return *unanswered_; }

 private:
  Platform& platform_;
  const commands::CommandSet& commands_;
  SerialExecutor& executor_;
  TaskRunner& runner_;
  // Shared with the answers on their way to the main loop.
  std::shared_ptr<int> unanswered_ = std::make_shared<int>(0);
};

// {"ok":true,"value":…}, or {"ok":false,"error":text} with "code" and "detail" when the failure
// has a code.
[[nodiscard]] std::string encode_answer(const CommandResult& result);

}  // namespace ostrel::shell
