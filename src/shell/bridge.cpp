#include "shell/bridge.h"

#include <memory>

#include "json/reader.h"
#include "shell/url_rule.h"

namespace ostrel::shell {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

std::expected<std::string, std::string> string_arg(std::string_view cmd, const ordered_json& args,
                                                   std::string_view key) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) {
    return std::unexpected(argument_error(cmd, key, "missing required key " + std::string(key)));
  }
  if (!it->is_string()) {
    return std::unexpected(argument_error(cmd, key, "expected a string"));
  }
  return it->get<std::string>();
}

}  // namespace

std::string encode_answer(const CommandResult& result) {
  nlohmann::ordered_json answer =
      result ? nlohmann::ordered_json{{"ok", true}, {"value", *result}}
             : nlohmann::ordered_json{{"ok", false}, {"error", result.error()}};
  return answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Bridge::Bridge(Platform& platform, const Dispatcher& dispatcher, SerialExecutor& executor,
               StoreRegistry& stores, MainPoster post)
    : platform_(platform),
      dispatcher_(dispatcher),
      executor_(executor),
      stores_(stores),
      post_(std::move(post)) {}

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

  bool handled = false;
  CommandResult platform_result = run_platform(label, cmd, args, handled);
  if (handled) {
    reply(encode_answer(platform_result));
    return;
  }

  auto mode = dispatcher_.mode_of(cmd);
  if (!mode) {
    reply(encode_answer(std::unexpected(Dispatcher::not_found_text(cmd))));
    return;
  }
  json command_args = std::move(args);
  if (*mode == CommandMode::serial) {
    executor_.post([this, cmd, args = std::move(command_args), reply = std::move(reply)]() mutable {
      CommandResult result = dispatcher_.run_serial(cmd, args);
      post_([reply = std::move(reply), answer = encode_answer(result)] { reply(answer); });
    });
    return;
  }
  // The reply is moved out when answered so the page's handle is released on the
  // main loop, not on the worker that answers.
  auto pending = std::make_shared<JsReply>(std::move(reply));
  dispatcher_.start_background(
      cmd, command_args, CallContext{std::string(label)},
      [post = post_, pending](CommandResult result) {
        post([reply = std::move(*pending), answer = encode_answer(result)] { reply(answer); });
      });
}

CommandResult Bridge::run_platform(std::string_view label, std::string_view cmd,
                                   const ordered_json& args, bool& handled) {
  handled = true;
  if (cmd == "store|load" || cmd == "store|get" || cmd == "store|set" || cmd == "store|delete" ||
      cmd == "store|has") {
    return run_store(cmd, args);
  }
  if (cmd == "opener|open_url") {
    auto url = string_arg(cmd, args, "url");
    if (!url)
      return std::unexpected(url.error());
    if (!is_web_url(*url))
      return std::unexpected("只能打开 http 或 https 地址：" + *url);
    auto opened = platform_.open_url(*url);
    if (!opened)
      return std::unexpected(opened.error());
    return nullptr;
  } else if (cmd == "window|hide") {
    platform_.hide_window(label);
    return nullptr;
  } else if (cmd == "window|start_dragging") {
    platform_.start_dragging(label);
    return nullptr;
  } else if (cmd == "app|exit") {
    int code = 0;
    if (auto it = args.find("code"); it != args.end() && !it->is_null()) {
      if (!it->is_number_integer())
        return std::unexpected(argument_error(cmd, "code", "expected an integer"));
      code = it->get<int>();
    }
    platform_.exit(code);
    return nullptr;
  } else if (cmd == "app|restart") {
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
  auto store = cmd == "store|set" ? stores_.store_for_change(*path) : stores_.store(*path);
  if (!store)
    return std::unexpected(store.error());
  if (cmd == "store|load")
    return nullptr;

  auto key = string_arg(cmd, args, "key");
  if (!key)
    return std::unexpected(key.error());
  KeyValueStore& s = **store;
  if (cmd == "store|get")
    return s.get(*key);
  if (cmd == "store|has")
    return s.has(*key);
  if (cmd == "store|delete") {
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
