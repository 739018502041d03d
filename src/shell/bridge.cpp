#include "shell/bridge.h"

#include <memory>

#include "commands/arguments.h"
#include "json/reader.h"
#include "shell/url_rule.h"
#include "surface/names.h"

namespace ostrel::shell {
namespace {

using commands::argument_error;
using commands::string_argument;
using nlohmann::json;
using nlohmann::ordered_json;

// The platform operations keep the page's objects in their order (the store keeps
// values as given); their arguments go through the commands' one decoder.
json only(const ordered_json& args, std::string_view key) {
  json one = json::object();
  if (auto it = args.find(key); it != args.end())
    one[std::string(key)] = *it;
  return one;
}

std::expected<std::string, std::string> string_arg(std::string_view cmd, const ordered_json& args,
                                                   std::string_view key) {
  return string_argument(only(args, key), cmd, key);
}

}  // namespace

std::string encode_answer(const CommandResult& result) {
  nlohmann::ordered_json answer =
      result ? nlohmann::ordered_json{{"ok", true}, {"value", *result}}
             : nlohmann::ordered_json{{"ok", false}, {"error", result.error()}};
  return answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Bridge::Bridge(Platform& platform, const commands::CommandSet& commands, SerialExecutor& executor,
               TaskRunner& runner, StoreRegistry& stores)
    : platform_(platform),
      commands_(commands),
      executor_(executor),
      runner_(runner),
      stores_(stores) {}

void Bridge::handle(std::string_view label, std::string_view message, JsReply reply) {
  // The page's value goes through the nesting-limited reader, so nothing built from
  // it (the store, the arguments) is deep enough to endanger a recursive dump.
  auto parsed = ostrel::json::parse_value(message);
  if (!parsed) {
    reply(encode_answer(std::unexpected("invalid bridge message: " + parsed.error())));
    return;
  }
  if (!parsed->is_object() || !parsed->contains("cmd") || !(*parsed)["cmd"].is_string()) {
    reply(encode_answer(std::unexpected(std::string("invalid bridge message"))));
    return;
  }
  const std::string cmd = (*parsed)["cmd"].get<std::string>();
  ordered_json args = parsed->value("args", ordered_json::object());
  if (args.is_null())
    args = ordered_json::object();
  if (!args.is_object()) {
    reply(encode_answer(std::unexpected(argument_error(cmd, "args", "expected an object"))));
    return;
  }

  if (cmd == surface::kShowNotification) {
    show_notification(args, std::move(reply));
    return;
  }
  bool handled = false;
  CommandResult platform_result = run_platform(label, cmd, args, handled);
  if (handled) {
    reply(encode_answer(platform_result));
    return;
  }

  const commands::Command* command = commands_.find(cmd);
  if (command == nullptr) {
    reply(encode_answer(std::unexpected(commands::CommandSet::not_found_text(cmd))));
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
  // The reply is moved out when answered so the page's handle is released on the
  // main loop, not on the thread that ran the command.
  auto pending = std::make_shared<JsReply>(std::move(reply));
  auto run = [&platform, &commands = commands_, cmd, args = json(std::move(args)),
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
    (*pending)(encode_answer(std::unexpected(std::string("无法启动后台任务"))));
}

// The answer waits for the system's: a refused or failed notification is not shown.
void Bridge::show_notification(const ordered_json& args, JsReply reply) {
  const std::string_view cmd = surface::kShowNotification;
  auto title = string_arg(cmd, args, "title");
  auto body = title ? string_arg(cmd, args, "body") : title;
  if (!body) {
    reply(encode_answer(std::unexpected(body.error())));
    return;
  }
  platform_.show_notification(
      *title, *body, [reply = std::move(reply)](std::expected<void, std::string> shown) {
        reply(encode_answer(shown ? CommandResult(nullptr) : std::unexpected(shown.error())));
      });
}

CommandResult Bridge::run_platform(std::string_view label, std::string_view cmd,
                                   const ordered_json& args, bool& handled) {
  handled = true;
  if (cmd == surface::kStoreLoad || cmd == surface::kStoreGet || cmd == surface::kStoreSet ||
      cmd == surface::kStoreDelete || cmd == surface::kStoreHas) {
    return run_store(cmd, args);
  }
  if (cmd == surface::kOpenUrl) {
    auto url = string_arg(cmd, args, "url");
    if (!url)
      return std::unexpected(url.error());
    if (!is_web_url(*url))
      return std::unexpected("只能打开 http 或 https 地址：" + *url);
    auto opened = platform_.open_url(*url);
    if (!opened)
      return std::unexpected(opened.error());
    return nullptr;
  } else if (cmd == surface::kWindowHide) {
    platform_.hide_window(label);
    return nullptr;
  } else if (cmd == surface::kWindowStartDragging) {
    platform_.start_dragging(label);
    return nullptr;
  } else if (cmd == surface::kAppExit) {
    int code = 0;
    auto given = commands::optional_i32_argument(only(args, "code"), cmd, "code");
    if (!given)
      return std::unexpected(given.error());
    code = given->value_or(0);
    platform_.exit(code);
    return nullptr;
  } else if (cmd == surface::kAppRestart) {
    platform_.restart();
    return nullptr;
  }
  handled = false;
  return nullptr;
}

CommandResult Bridge::run_store(std::string_view cmd, const ordered_json& args) {
  auto path = string_arg(cmd, args, "path");
  if (!path)
    return std::unexpected(path.error());
  // A change may replace a file that cannot be read (it is kept beside); reading
  // one keeps saying what is wrong with it.
  auto store = cmd == surface::kStoreSet ? stores_.store_for_change(*path) : stores_.store(*path);
  if (!store)
    return std::unexpected(store.error());
  if (cmd == surface::kStoreLoad)
    return nullptr;

  auto key = string_arg(cmd, args, "key");
  if (!key)
    return std::unexpected(key.error());
  KeyValueStore& s = **store;
  if (cmd == surface::kStoreGet)
    return s.get(*key);
  if (cmd == surface::kStoreHas)
    return s.has(*key);
  if (cmd == surface::kStoreDelete) {
    bool removed = s.erase(*key);
    if (removed)
      stores_.changed(*path);
    return removed;
  }
  // store|set
  auto it = args.find("value");
  if (it == args.end())
    return std::unexpected(argument_error(cmd, "value", "missing required key value"));
  s.set(*key, *it);
  stores_.changed(*path);
  return nullptr;
}

}  // namespace ostrel::shell
