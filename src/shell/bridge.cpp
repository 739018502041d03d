#include "shell/bridge.h"

#include <memory>

#include "commands/messages.h"
#include "json/messages.h"
#include "json/reader.h"
#include "shell/messages.h"

namespace ostrel::shell {

using nlohmann::json;
using nlohmann::ordered_json;

std::string encode_answer(const CommandResult& result) {
  nlohmann::ordered_json answer =
      result ? nlohmann::ordered_json{{"ok", true}, {"value", *result}}
             : nlohmann::ordered_json{{"ok", false}, {"error", result.error().text}};
  // The page chooses its words by the code, never by the text.
  if (!result && !result.error().code.empty()) {
    answer["code"] = result.error().code;
    answer["detail"] = result.error().detail;
  }
  return answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Bridge::Bridge(Platform& platform, const commands::CommandSet& commands, SerialExecutor& executor,
               TaskRunner& runner)
    : platform_(platform), commands_(commands), executor_(executor), runner_(runner) {}

void Bridge::handle(std::string_view label, std::string_view message, JsReply reply) {
  // The page's value goes through the nesting-limited reader, so nothing built from
  // it (the store, the arguments) is deep enough to endanger a recursive dump.
  auto parsed = ostrel::json::parse_value(message);
  if (!parsed) {
    reply(encode_answer(
        std::unexpected(commands::rejection({commands::Code::invalid_message, std::string(label),
                                             ostrel::json::message(parsed.error())}))));
    return;
  }
  if (!parsed->is_object() || !parsed->contains("cmd") || !(*parsed)["cmd"].is_string()) {
    reply(encode_answer(std::unexpected(
        commands::rejection({commands::Code::invalid_message, std::string(label), {}}))));
    return;
  }
  const std::string cmd = (*parsed)["cmd"].get<std::string>();
  ordered_json args = parsed->value("args", ordered_json::object());
  if (args.is_null())
    args = ordered_json::object();
  if (!args.is_object()) {
    reply(encode_answer(std::unexpected(commands::argument_rejection(
        commands::Code::invalid_argument, cmd, "args", "expected an object"))));
    return;
  }

  const commands::Command* command = commands_.find(cmd);
  if (command == nullptr) {
    reply(encode_answer(
        std::unexpected(commands::rejection({commands::Code::unknown_command, cmd, {}}))));
    return;
  }
  // A command's events go to the calling window only, carried to the main loop.
  Platform& platform = platform_;
  commands::CallContext context{
      .window_label = std::string(label),
      .emit_to_caller =
          [&platform, window = std::string(label)](std::string_view event, const json& payload) {
            platform.run_on_main([&platform, window, event = std::string(event), payload] {
              platform.emit_to(window, event, payload);
            });
          },
      .cancelled = nullptr};
  if (command->mode == commands::CommandMode::main_loop) {
    reply(encode_answer(commands_.call(cmd, args, context)));
    return;
  }
  // The reply is moved out when answered so the page's handle is released on the
  // main loop, not on the thread that ran the command.
  ++*unanswered_;
  auto pending = std::make_shared<JsReply>(
      [reply = std::move(reply), count = unanswered_](std::string answer) {
        --*count;
        reply(std::move(answer));
      });
  auto run = [&platform, &commands = commands_, cmd, args = std::move(args),
              context = std::move(context), pending](const std::atomic<bool>* cancelled) mutable {
    context.cancelled = cancelled;
    const std::string answer = encode_answer(commands.call(cmd, args, context));
    platform.run_on_main([reply = std::move(*pending), answer] { reply(answer); });
  };
  if (command->mode == commands::CommandMode::serial) {
    executor_.post([run = std::move(run)]() mutable { run(nullptr); });
    return;
  }
  auto task = std::make_shared<decltype(run)>(std::move(run));
  if (!runner_.start([task](const std::atomic<bool>& cancelled) { (*task)(&cancelled); }))
    (*pending)(encode_answer(std::unexpected(rejection({Code::background_task_failed, {}, {}}))));
}

}  // namespace ostrel::shell
