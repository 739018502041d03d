/*
 * Connects the configuration operations to the dispatcher: a handler decodes its arguments if it
 * has any, runs one operation and passes the resulting status through one shared conversion.
 * Registering them as serial matters, since the host then never runs two at once.
 */
#include "shell/dispatcher/config_commands.h"

#include "codex_config/operations.h"
#include "codex_config/status.h"
#include "json/decode.h"
#include "json/reader.h"
#include "shell/dispatcher/arguments.h"

namespace ostrel {
namespace {

// Gives the commands one answer shape: the status as JSON, or the operation's own message as the
// rejection.
CommandResult answer(const std::expected<codex_config::CodexConfigStatus, std::string>& status) {
  if (!status)
    return std::unexpected(status.error());
  return codex_config::to_json(*status);
}

// All three arguments are decoded before the operation starts, so a bad one changes no
// configuration. The first failure is the one reported: key, then base, then models.
CommandResult apply(const nlohmann::json& args) {
  constexpr std::string_view command = "apply_codex_config";
  auto api_key = string_argument(args, command, "apiKey");
  if (!api_key)
    return std::unexpected(api_key.error());
  auto api_base = string_argument(args, command, "apiBase");
  if (!api_base)
    return std::unexpected(api_base.error());
  auto models = models_argument(args, command);
  if (!models)
    return std::unexpected(models.error());
  return answer(codex_config::apply_codex_config(*api_key, *api_base, *models));
}

}  // namespace

std::expected<std::vector<codex_config::CodexCatalogModelInput>, std::string> models_argument(
    const nlohmann::json& args, std::string_view command) {
  std::vector<codex_config::CodexCatalogModelInput> models;
  const nlohmann::json* value = find_argument(args, "models");
  if (value == nullptr || value->is_null())
    return models;
  if (!value->is_array()) {
    return std::unexpected(argument_error(
        command, "models", json::invalid_type(json::from_json(*value), "a sequence")));
  }
  // One bad item rejects the whole list; the models decoded before it are dropped with the local
  // vector.
  for (const nlohmann::json& item : *value) {
    auto model = codex_config::decode_model_input(json::from_json(item));
    if (!model)
      return std::unexpected(argument_error(command, "models", model.error()));
    models.push_back(std::move(*model));
  }
  return models;
}

// The three commands without arguments ignore whatever the caller sends.
void register_config_commands(Dispatcher& dispatcher) {
  dispatcher.add_serial("apply_codex_config", apply);
  dispatcher.add_serial("install_codex_config", [](const nlohmann::json&) {
    return answer(codex_config::install_codex_config());
  });
  dispatcher.add_serial("clear_codex_config", [](const nlohmann::json&) {
    return answer(codex_config::clear_codex_config());
  });
  dispatcher.add_serial("codex_config_status", [](const nlohmann::json&) {
    return answer(codex_config::codex_config_status());
  });
}

}  // namespace ostrel
