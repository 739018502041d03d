// The page <-> native bridge: takes a message a page posted, runs the platform
// operation or the program's command it names, and answers
// {"ok":true,"value":...} or {"ok":false,"error":"text"} exactly once. Serial
// commands run on the serial executor, background commands on the task runner;
// answers and a command's events reach the page on the main loop.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "commands/command_set.h"
#include "shell/key_value_store.h"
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
         TaskRunner& runner, StoreRegistry& stores);

  // One message {"cmd": name, "args": {...}} from the page of window `label`.
  // Called on the main loop.
  void handle(std::string_view label, std::string_view message, JsReply reply);

 private:
  CommandResult run_platform(std::string_view label, std::string_view cmd,
                             const nlohmann::ordered_json& args, bool& handled);
  CommandResult run_store(std::string_view cmd, const nlohmann::ordered_json& args);
  void show_notification(const nlohmann::ordered_json& args, JsReply reply);

  Platform& platform_;
  const commands::CommandSet& commands_;
  SerialExecutor& executor_;
  TaskRunner& runner_;
  StoreRegistry& stores_;
};

[[nodiscard]] std::string encode_answer(const CommandResult& result);

}  // namespace ostrel::shell
