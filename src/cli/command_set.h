// Every command of the program in one dispatcher, as the desktop shell registers
// them: what `ostrel call` reaches.
#pragma once

#include <memory>

#include "shell/dispatcher/dispatcher.h"

namespace ostrel::cli {

class CommandSet {
 public:
  CommandSet();
  ~CommandSet();
  CommandSet(const CommandSet&) = delete;
  CommandSet& operator=(const CommandSet&) = delete;

  [[nodiscard]] const Dispatcher& dispatcher() const { return dispatcher_; }

 private:
  struct UpdateServices;
  Dispatcher dispatcher_;
  // Declared after the dispatcher: destroyed first, it answers pending calls.
  std::unique_ptr<UpdateServices> update_;
};

}  // namespace ostrel::cli
