#include "shell/platform_commands.h"

#include <chrono>
#include <future>
#include <memory>

#include "commands/arguments.h"
#include "shell/url_rule.h"
#include "surface/names.h"

namespace ostrel::shell {
namespace {

using commands::Arguments;
using commands::CallContext;
using commands::CommandResult;

CommandResult done(const std::expected<void, std::string>& outcome) {
  if (!outcome)
    return std::unexpected(outcome.error());
  return nullptr;
}

}  // namespace

void add_platform_commands(commands::CommandSet& set, Platform& platform) {
  using commands::CommandMode;
  set.add(std::string(surface::kOpenUrl), CommandMode::main_loop,
          [&platform](const Arguments& args, const CallContext&) -> CommandResult {
            auto url = commands::string_argument(args, surface::kOpenUrl, "url");
            if (!url)
              return std::unexpected(url.error());
            if (!is_web_url(*url))
              return std::unexpected("只能打开 http 或 https 地址：" + *url);
            return done(platform.open_url(*url));
          });
  // The system answers later, on the main loop (it may first ask the user), so this one
  // runs in the background and waits for that answer: a refused notification is not shown.
  set.add(std::string(surface::kShowNotification), CommandMode::background,
          [&platform](const Arguments& args, const CallContext& ctx) -> CommandResult {
            auto title = commands::string_argument(args, surface::kShowNotification, "title");
            if (!title)
              return std::unexpected(title.error());
            auto body = commands::string_argument(args, surface::kShowNotification, "body");
            if (!body)
              return std::unexpected(body.error());
            auto answer = std::make_shared<std::promise<std::expected<void, std::string>>>();
            auto shown = answer->get_future();
            platform.run_on_main([&platform, title = *title, body = *body, answer] {
              platform.show_notification(title, body,
                                         [answer](std::expected<void, std::string> outcome) {
                                           answer->set_value(std::move(outcome));
                                         });
            });
            while (shown.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
              if (ctx.cancelled != nullptr && ctx.cancelled->load())
                return std::unexpected(std::string("通知未显示：应用正在退出"));
            }
            return done(shown.get());
          });
  set.add(std::string(surface::kWindowHide), CommandMode::main_loop,
          [&platform](const Arguments&, const CallContext& ctx) -> CommandResult {
            platform.hide_window(ctx.window_label);
            return nullptr;
          });
  set.add(std::string(surface::kWindowStartDragging), CommandMode::main_loop,
          [&platform](const Arguments&, const CallContext& ctx) -> CommandResult {
            platform.start_dragging(ctx.window_label);
            return nullptr;
          });
  set.add(std::string(surface::kAppExit), CommandMode::main_loop,
          [&platform](const Arguments& args, const CallContext&) -> CommandResult {
            auto code = commands::optional_i32_argument(args, surface::kAppExit, "code");
            if (!code)
              return std::unexpected(code.error());
            platform.exit(code->value_or(0));
            return nullptr;
          });
  set.add(std::string(surface::kAppRestart), CommandMode::main_loop,
          [&platform](const Arguments&, const CallContext&) -> CommandResult {
            platform.restart();
            return nullptr;
          });
}

}  // namespace ostrel::shell
