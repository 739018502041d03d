/*
 * Registers five main-loop commands, each a thin adapter from page arguments or the calling
 * window's label to one Platform call. The handlers keep the platform by reference, so it must
 * outlive the command set's last call. Bad arguments and refused addresses come back as
 * rejections, and a plain success is a null result.
 */
#include "shell/platform_commands.h"

#include "commands/arguments.h"
#include "shell/messages.h"
#include "shell/url_rule.h"
#include "surface/names.h"

namespace ostrel::shell {
namespace {

using commands::Arguments;
using commands::CallContext;
using commands::CommandResult;

// An error passes through `rejection` to become what the page gets; success has no value to hand
// over and becomes null.
CommandResult done(const std::expected<void, Error>& outcome) {
  if (!outcome)
    return std::unexpected(rejection(outcome.error()));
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
            // Tested before the call, so an address that `is_web_url` refuses never reaches the
            // platform; the rejection carries the refused text.
            if (!is_web_url(*url))
              return std::unexpected(rejection({Code::not_a_web_url, *url, {}}));
            return done(platform.open_url(*url));
          });
  set.add(std::string(surface::kWindowHide), CommandMode::main_loop,
          [&platform](const Arguments&, const CallContext& ctx) -> CommandResult {
            // The label comes from the call context and not from an argument, so a page acts on
            // its own window.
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
            // The outer result was tested above; the inner optional is empty when the page gave no
            // code, and the process then exits with 0.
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
