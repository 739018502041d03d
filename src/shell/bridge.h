// The page <-> native bridge: takes a message a page posted, runs the platform
// operation or the dispatcher's command it names, and answers
// {"ok":true,"value":...} or {"ok":false,"error":"text"} exactly once.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/dispatcher/dispatcher.h"
#include "shell/key_value_store.h"
#include "shell/platform/platform.h"
#include "shell/serial_executor.h"

namespace ostrel::shell {

// Receives the encoded answer, on the main loop.
using JsReply = std::function<void(std::string answer)>;
// Runs a task on the main loop; safe from any thread and for the process's life.
using MainPoster = std::function<void(std::function<void()>)>;

class Bridge {
 public:
  Bridge(Platform& platform, const Dispatcher& dispatcher, SerialExecutor& executor,
         StoreRegistry& stores, MainPoster post);

  // One message {"cmd": name, "args": {...}} from the page of window `label`.
  // Called on the main loop.
  void handle(std::string_view label, std::string_view message, JsReply reply);

 private:
  CommandResult run_platform(std::string_view label, std::string_view cmd,
                             const nlohmann::ordered_json& args, bool& handled);
  CommandResult run_store(std::string_view cmd, const nlohmann::ordered_json& args);

  Platform& platform_;
  const Dispatcher& dispatcher_;
  SerialExecutor& executor_;
  StoreRegistry& stores_;
  MainPoster post_;
};

[[nodiscard]] std::string encode_answer(const CommandResult& result);

}  // namespace ostrel::shell
