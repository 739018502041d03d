#include "cli/config_command.h"

#include <cstdlib>
#include <expected>
#include <optional>
#include <ostream>

#include "cli/api_key_input.h"
#include "codex_config/model_input.h"
#include "codex_config/operations.h"
#include "codex_config/text_file.h"
#include "json/decode.h"
#include "json/reader.h"
#include "product/product.h"

namespace ostrel::cli {
namespace {

using codex_config::CodexCatalogModelInput;
using codex_config::CodexConfigStatus;

struct Options {
  std::string action;
  bool json = false;
  std::optional<std::string> api_base;
  std::optional<std::string> models_file;
};

std::expected<Options, std::string> parse_options(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    auto value = [&]() -> std::expected<std::string, std::string> {
      if (i + 1 >= args.size())
        return std::unexpected(word + " 需要一个值");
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

// A JSON array of model objects, as the service lists them.
std::expected<std::vector<CodexCatalogModelInput>, std::string> read_models(
    const std::string& path) {
  auto text = codex_config::read_text(path);
  if (!text)
    return std::unexpected(text.error());
  if (!*text)
    return std::unexpected("读取 " + path + " 失败: 文件不存在");
  auto root = json::parse(**text);
  if (!root)
    return std::unexpected("解析模型列表失败: " + root.error());
  auto models = codex_config::decode_model_list(*root);
  if (!models)
    return std::unexpected("解析模型列表失败: " + models.error());
  return models;
}

void print_status(const CodexConfigStatus& status, std::ostream& out) {
  out << "Codex 目录: " << status.codex_home << '\n'
      << "Ostrel 配置: " << (status.applied ? "已生效" : "未生效") << '\n'
      << "模型提供方: " << status.model_provider.value_or("未设置") << '\n'
      << "服务地址: " << status.base_url.value_or("无") << '\n'
      << "备份状态: " << (status.has_backup ? "已保存" : "无") << '\n'
      << "模型数量: " << status.model_count << '\n';
}

}  // namespace

int config_command(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                   std::ostream& err) {
  auto options = parse_options(args);
  if (!options) {
    err << options.error() << '\n';
    return 2;
  }

  std::expected<CodexConfigStatus, std::string> status;
  const char* done = "";
  if (options->action == "status") {
    status = codex_config::codex_config_status();
  } else if (options->action == "apply") {
    std::vector<CodexCatalogModelInput> models;
    if (options->models_file) {
      auto read = read_models(*options->models_file);
      if (!read) {
        err << read.error() << '\n';
        return 1;
      }
      models = std::move(*read);
    }
    std::string api_key = read_api_key(in, err);
    status = codex_config::apply_codex_config(
        api_key, options->api_base.value_or(product::api_base()), models);
    done = "已写入 Codex 配置";
  } else if (options->action == "install") {
    status = codex_config::install_codex_config();
    done = "已按备份重新写入 Codex 配置";
  } else {
    status = codex_config::clear_codex_config();
    done = "已清除 Codex 配置";
  }

  if (!status) {
    err << status.error() << '\n';
    return 1;
  }
  if (options->json) {
    out << codex_config::to_json(*status).dump(-1, ' ', false,
                                               nlohmann::ordered_json::error_handler_t::replace)
        << '\n';
  } else {
    if (*done != '\0')
      out << done << '\n';
    print_status(*status, out);
  }
  return 0;
}

}  // namespace ostrel::cli
