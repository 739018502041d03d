/*
 * Maps the words of the command line to one subcommand and turns its result into text and an exit
 * code. run tries the forms in turn and the first match returns; config, doctor and usage judge
 * their own words, the others are checked in this code. Call, update and codex restart build an
 * AppCommands for the running executable and go through its command set, while autostart uses the
 * autostart functions directly. Failure texts go to err, so out carries only answers and requested
 * help.
 */
#include "cli/cli.h"

#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/app_commands.h"
#include "autostart/autostart.h"
#include "autostart/messages.h"
#include "cli/call_command.h"
#include "cli/config_command.h"
#include "cli/doctor_command.h"
#include "codex_process/restart.h"
#include "fs/running_executable.h"
#include "product/product.h"
#include "surface/names.h"

namespace ostrel::cli {
namespace {

// `ostrel update check|install --api-base URL`: the update dialog's two steps, through
// the same commands; install replaces this program as the dialog's "更新" does.
int update_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // args begins at the action, so `update check --api-base URL` arrives as three words. run has
  // looked only at the action; a missing or extra word is caught here.
  if (args.size() != 3 || args[1] != "--api-base") {
    err << usage();
    return 2;
  }
  app::AppCommands commands(fs::running_executable());
  const commands::CallContext context{.window_label = "cli"};
  nlohmann::json request{{"apiBase", args[2]}};
  // Install starts with the same check, because its own request needs the rid from this answer.
  // Both calls go to the one `commands` object.
  commands::CommandResult answer =
      commands.set().call(surface::kCheckDesktopUpdate, request, context);
  if (!answer) {
    err << answer.error().text << '\n';
    return 1;
  }
  // A null answer means nothing newer. That is a success for install too: it downloads nothing and
  // exits with 0.
  if (answer->is_null()) {
    out << "当前已是最新版本\n";
    return 0;
  }
  const std::string version = answer->value("version", std::string());
  if (args[0] == "check") {
    out << "发现新版本: " << version << '\n';
    return 0;
  }
  commands::CommandResult installed = commands.set().call(surface::kDownloadAndInstallUpdate,
                                                          {{"rid", answer->at("rid")}}, context);
  if (!installed) {
    err << installed.error().text << '\n';
    return 1;
  }
  out << "已安装新版本: " << version << '\n';
  return 0;
}

// `ostrel autostart on|off|status`: the same switch as the tray's "开机启动".
int autostart_command(const std::string& action, std::ostream& out, std::ostream& err) {
#if defined(__APPLE__)
  // The login item of macOS belongs to the app bundle, switched by the system's service.
  (void)action;
  (void)out;
  err << "在 macOS 上请用菜单栏图标的“开机启动”开启或关闭\n";
  return 1;
#endif
  auto entry = autostart::entry_path();
  if (!entry) {
    err << autostart::message(entry.error()) << '\n';
    return 1;
  }
  // Starts out as success. On and off each replace it, and status returns before it is looked at.
  std::expected<void, autostart::Error> done;
  if (action == "on") {
    done = autostart::enable(*entry, fs::running_executable());
  } else if (action == "off") {
    done = autostart::disable(*entry);
  } else {
    // This branch is status. Being switched off is an answer and not a failure, so it also exits
    // with 0.
    auto on = autostart::enabled(*entry);
    if (!on) {
      err << autostart::message(on.error()) << '\n';
      return 1;
    }
    out << (*on ? "开机启动: 已开启 (" + entry->string() + ")\n"
                : std::string("开机启动: 未开启\n"));
    return 0;
  }
  if (!done) {
    err << autostart::message(done.error()) << '\n';
    return 1;
  }
  out << (action == "on" ? "已开启开机启动: " + entry->string() + "\n"
                         : std::string("已关闭开机启动\n"));
  return 0;
}

}  // namespace

int codex_restart(const RestartFn& restart, std::ostream& out, std::ostream& err) {
  const app::AppCommands commands(fs::running_executable(), restart);
  // The caller's `restart` sits behind the command, so the text printed below is the command's
  // answer whichever function does the restarting.
  commands::CommandResult outcome =
      commands.set().call(surface::kRestartCodex, {}, {.window_label = "cli"});
  if (!outcome) {
    err << outcome.error().text << '\n';
    return 1;
  }
  // The answer must hold a text under "message"; at and get throw otherwise.
  out << outcome->at("message").get<std::string>() << '\n';
  return 0;
}

// A string literal, so the pointer stays valid and nobody frees it. The list is kept by hand: a
// form added to run needs its line here.
const char* usage() {
  return "用法:\n"
         "  ostrel                              启动桌面应用\n"
         "  ostrel call <命令> [<JSON 参数>|-]     像界面一样调用一个命令\n"
         "  ostrel config status [--json]       查看 Codex 配置状态\n"
         "  ostrel config apply [--api-base URL] [--models 文件] [--json]\n"
         "                                      写入 Codex 配置（API Key 取自 OSTREL_API_KEY "
         "或标准输入）\n"
         "  ostrel config install [--json]      按备份重新写入 Codex 配置\n"
         "  ostrel config clear [--json]        清除 Codex 配置并恢复原有配置\n"
         "  ostrel codex restart                重启 Codex\n"
         "  ostrel doctor [--json]              逐项检查 Codex 使用 Ostrel 账户的每个环节\n"
         "  ostrel usage [--api-base URL] [--json]\n"
         "                                      查看本周用量（API Key 取自 OSTREL_API_KEY "
         "或应用的登录）\n"
         "  ostrel update check --api-base URL  检查桌面端更新\n"
         "  ostrel update install --api-base URL\n"
         "                                      下载并安装桌面端更新\n"
         "  ostrel autostart on|off|status      开启、关闭或查看开机启动\n"
         "  ostrel --version | --help\n";
}

int run(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err) {
  // Drops the program's name. argc must be at least 1, or the range would begin after its end.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    err << usage();
    return 2;
  }
  const std::string& first = args[0];
  if (first == "--version") {
    out << "ostrel " << product::version() << '\n';
    return 0;
  }
  if (first == "--help" || first == "-h" || first == "help") {
    out << usage();
    return 0;
  }
  if (first == "call" && (args.size() == 2 || args.size() == 3)) {
    std::optional<std::string> args_text;
    if (args.size() == 3) {
      // A lone "-" takes the input up to its end, line breaks included. With only two words
      // args_text stays empty and the command gets an empty object.
      args_text = args[2] == "-" ? std::string(std::istreambuf_iterator<char>(in), {}) : args[2];
    }
    app::AppCommands commands(fs::running_executable());
    return call_command(commands.set(), args[1], args_text, out, err);
  }
  if (first == "config")
    return config_command({args.begin() + 1, args.end()}, in, out, err);
  if (first == "codex" && args.size() == 2 && args[1] == "restart") {
    return codex_restart(codex_process::restart_on_this_machine, out, err);
  }
  // The action is checked here because autostart_command takes whatever is neither on nor off as
  // status.
  if (first == "autostart" && args.size() == 2 &&
      (args[1] == "on" || args[1] == "off" || args[1] == "status")) {
    return autostart_command(args[1], out, err);
  }
  if (first == "doctor")
    return doctor_command({args.begin() + 1, args.end()}, out, err);
  if (first == "usage")
    return usage_command({args.begin() + 1, args.end()}, out, err);
  if (first == "update" && args.size() >= 2 && (args[1] == "check" || args[1] == "install")) {
    return update_command({args.begin() + 1, args.end()}, out, err);
  }
  // Known words in a wrong form fall through to here as well, such as `codex` alone or `autostart`
  // without an action.
  err << usage();
  return 2;
}

}  // namespace ostrel::cli
