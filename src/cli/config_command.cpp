/*
 * Turns a config action into one call of the program's command set and prints the status object it
 * answers with. parse_options settles the words first, so a usage error (exit 2) comes before a
 * file, the key or a command is touched. config_command then picks the command's name and fills in
 * arguments for apply alone. From there the actions share one path: a failure's text goes to err
 * with exit 1, the status to out as text or JSON.
 */
#include "cli/config_command.h"

#include <cstdlib>
#include <expected>
#include <optional>
#include <ostream>

#include "app/app_commands.h"
#include "cli/api_key_input.h"
#include "codex_config/model_input.h"
#include "fs/messages.h"
#include "fs/running_executable.h"
#include "fs/text_file.h"
#include "json/decode.h"
#include "json/messages.h"
#include "json/reader.h"
#include "product/product.h"
#include "surface/names.h"

namespace ostrel::cli {
namespace {

// Once parse_options has returned it, action is one of the four, and api_base and models_file are
// empty unless it is apply.
struct Options {
  std::string action;
  bool json = false;
  std::optional<std::string> api_base;
  std::optional<std::string> models_file;
};

// Options may stand before or after the action, so the checks that depend on the action wait until
// the loop is over. An option given twice keeps its last value.
std::expected<Options, std::string> parse_options(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    auto value = [&]() -> std::expected<std::string, std::string> {
      if (i + 1 >= args.size())
        return std::unexpected(word + " 需要一个值");
      // Steps the loop past the value. In `apply --models m.json` the option is at i = 1, this
      // moves i to 2, and the loop goes on at 3. `word` was bound before the step, so it still
      // names the option.
      return args[++i];
    };
    if (word == "--json") {
      options.json = true;
    } else if (word == "--api-base" || word == "--models") {
      auto given = value();
      if (!given)
        return std::unexpected(given.error());
      (word == "--api-base" ? options.api_base : options.models_file) = *given;
    } else if (options.action.empty() && !word.starts_with("-")) {
      // Only the first plain word becomes the action; a second one is refused below.
      options.action = word;
    } else {
      return std::unexpected("无法识别的参数: " + word);
    }
  }
  if (options.action != "status" && options.action != "apply" && options.action != "install" &&
      options.action != "clear") {
    return std::unexpected(options.action.empty()
                               ? std::string("缺少操作: status、apply、install 或 clear")
                               : "未知操作: " + options.action);
  }
  if ((options.api_base || options.models_file) && options.action != "apply") {
    return std::unexpected("--api-base 和 --models 只用于 apply");
  }
  return options;
}

// A JSON array of model objects, as the service lists them: checked here, so that a
// fault is named as the file's, and handed on as it is.
std::expected<nlohmann::ordered_json, std::string> read_models(const std::string& path) {
  auto text = fs::read_text(path);
  if (!text)
    return std::unexpected(fs::message(text.error()));
  // read_text succeeds without a text when the file is missing. This file was asked for by name,
  // so that is a failure here.
  if (!*text)
    return std::unexpected(fs::message({fs::Code::read_failed, path, "文件不存在"}));
  auto root = json::parse(**text);
  if (!root)
    return std::unexpected("解析模型列表失败: " + json::message(root.error()));
  if (auto models = codex_config::decode_model_list(*root); !models)
    return std::unexpected("解析模型列表失败: " + json::message(models.error()));
  return json::to_value(*root);
}

// The status object a configuration command answers with, for people.
void print_status(const nlohmann::ordered_json& status, std::ostream& out) {
  // The status must carry each key asked for, as at throws on a missing one. A value that is null
  // or otherwise no text shows as `absent`.
  auto text_or = [&status](const char* key, const char* absent) {
    const nlohmann::ordered_json& value = status.at(key);
    return value.is_string() ? value.get<std::string>() : std::string(absent);
  };
  out << "Codex 目录: " << status.at("codexHome").get<std::string>() << '\n'
      << "Ostrel 配置: " << (status.at("applied").get<bool>() ? "已生效" : "未生效") << '\n'
      << "模型提供方: " << text_or("modelProvider", "未设置") << '\n'
      << "服务地址: " << text_or("baseUrl", "无") << '\n'
      << "备份状态: " << (status.at("hasBackup").get<bool>() ? "已保存" : "无") << '\n'
      << "模型数量: " << status.at("modelCount").get<std::uint64_t>() << '\n';
}

}  // namespace

int config_command(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                   std::ostream& err) {
  auto options = parse_options(args);
  if (!options) {
    err << options.error() << '\n';
    return 2;
  }

  std::string_view command;
  commands::Arguments arguments = commands::Arguments::object();
  // Stays empty for status, which changes nothing and has nothing to announce.
  const char* done = "";
  if (options->action == "status") {
    command = surface::kCodexConfigStatus;
  } else if (options->action == "apply") {
    // The file is read before the key, so a bad list ends the command before the user is asked to
    // type.
    if (options->models_file) {
      auto models = read_models(*options->models_file);
      if (!models) {
        err << models.error() << '\n';
        return 1;
      }
      arguments["models"] = std::move(*models);
    }
    // Only apply reads `in`. The key may be empty when the input ends at once, and is passed on as
    // it is.
    arguments["apiKey"] = read_api_key(in, err);
    arguments["apiBase"] = options->api_base.value_or(product::api_base());
    command = surface::kApplyCodexConfig;
    done = "已写入 Codex 配置";
  } else if (options->action == "install") {
    command = surface::kInstallCodexConfig;
    done = "已按备份重新写入 Codex 配置";
  } else {
    command = surface::kClearCodexConfig;
    done = "已清除 Codex 配置";
  }

  const app::AppCommands commands(ostrel::fs::running_executable());
  commands::CommandResult status =
      commands.set().call(command, arguments, commands::CallContext{.window_label = "cli"});
  if (!status) {
    err << status.error().text << '\n';
    return 1;
  }
  // The JSON form skips the line in `done`, so out holds a single JSON value. Bytes that are not
  // valid UTF-8 are replaced, where dump would throw by default.
  if (options->json) {
    out << status->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  } else {
    if (*done != '\0')
      out << done << '\n';
    print_status(*status, out);
  }
  return 0;
}

}  // namespace ostrel::cli
