/*
 * Keeps the table of commands and runs them in two ways: a serial handler returns its answer, a
 * background handler gives it to a reply. call_and_wait joins the two by blocking on a future that
 * the reply fulfils. Lookups do not lock, so commands must be registered before other threads
 * start calling.
 */
#include "dispatcher.h"

#include <atomic>
#include <future>
#include <memory>

namespace ostrel {

// Adding a name that exists replaces its entry, mode included.
void Dispatcher::add_serial(std::string name, SerialHandler handler) {
  commands_[std::move(name)] = Entry{CommandMode::serial, std::move(handler), {}};
}

void Dispatcher::add_background(std::string name, BackgroundHandler handler) {
  commands_[std::move(name)] = Entry{CommandMode::background, {}, std::move(handler)};
}

std::optional<CommandMode> Dispatcher::mode_of(std::string_view name) const {
  auto it = commands_.find(name);
  if (it == commands_.end())
    return std::nullopt;
  return it->second.mode;
}

CommandResult Dispatcher::run_serial(std::string_view name, const nlohmann::json& args) const {
  auto it = commands_.find(name);
  // A background command is refused like an unknown one, since its serial handler is empty and
  // calling it would throw.
  if (it == commands_.end() || it->second.mode != CommandMode::serial) {
    return std::unexpected(not_found_text(name));
  }
  try {
    return it->second.serial(args);
  } catch (const std::exception& e) {
    // Handlers return errors as values; this only guards the boundary.
    return std::unexpected(std::string(e.what()));
  }
}

void Dispatcher::start_background(std::string_view name, const nlohmann::json& args,
                                  const CallContext& ctx, Reply reply) const {
  auto it = commands_.find(name);
  if (it == commands_.end() || it->second.mode != CommandMode::background) {
    reply(std::unexpected(not_found_text(name)));
    return;
  }
  // The call is answered exactly once: by the handler, or here when it throws
  // before answering.
  auto answered = std::make_shared<std::atomic_flag>();
  // Copies of the std::function below share one flag and one reply, so the first answer wins
  // whichever copy or thread brings it.
  auto shared_reply = std::make_shared<Reply>(std::move(reply));
  Reply once = [answered, shared_reply](CommandResult r) {
    if (!answered->test_and_set())
      (*shared_reply)(std::move(r));
  };
  try {
    it->second.background(args, ctx, once);
  } catch (const std::exception& e) {
    // If the handler had already answered before throwing, the flag is set and this error is
    // dropped.
    once(std::unexpected(std::string(e.what())));
  }
}

CommandResult Dispatcher::call_and_wait(std::string_view name, const nlohmann::json& args,
                                        const CallContext& ctx) const {
  auto mode = mode_of(name);
  if (!mode)
    return std::unexpected(not_found_text(name));
  if (*mode == CommandMode::serial)
    return run_serial(name, args);
  // std::function needs a copyable callable and a promise can only be moved, hence the shared
  // pointer. The once-only reply keeps set_value from being called twice, which would throw.
  auto promise = std::make_shared<std::promise<CommandResult>>();
  auto answer = promise->get_future();
  start_background(name, args, ctx,
                   [promise](CommandResult r) { promise->set_value(std::move(r)); });
  return answer.get();
}

std::string Dispatcher::not_found_text(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

std::string argument_error(std::string_view command, std::string_view key,
                           std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

}  // namespace ostrel
