#include "app/config_commands.h"

#include "codex_config/messages.h"
#include "codex_config/model_input.h"
#include "codex_config/operations.h"
#include "codex_config/status.h"
#include "commands/arguments.h"
#include "json/messages.h"
#include "json/reader.h"
#include "surface/names.h"

namespace ostrel::app {
namespace {

using commands::CallContext;
using commands::CommandResult;

// The one place a configuration failure becomes the command's answer: its text from the
// catalogue, with the code beside it. The text has no heading of its own to leave out.
CommandResult rejected(const codex_config::OperationError& failure) {
  std::string text = codex_config::message(failure);
  return std::unexpected(
      commands::Rejection(std::string(codex_config::wire_name(failure.error.code)), text, text));
}

CommandResult rejected(const codex_config::Error& error) {
  return rejected(codex_config::OperationError{
      .error = error, .reached = codex_config::Reached::nothing, .kept = {}});
}

template <class Failure>
CommandResult answer(const std::expected<codex_config::CodexConfigStatus, Failure>& status) {
  if (!status)
    return rejected(status.error());
  return codex_config::to_json(*status);
}

// Absent and null are the empty list.
std::expected<std::vector<codex_config::CodexCatalogModelInput>, commands::Rejection>
models_argument(const commands::Arguments& args) {
  const commands::Arguments* value = commands::find_argument(args, "models");
  if (value == nullptr || value->is_null())
    return std::vector<codex_config::CodexCatalogModelInput>{};
  auto models = codex_config::decode_model_list(json::from_json(*value));
  if (!models)
    return std::unexpected(commands::argument_rejection(commands::Code::invalid_argument,
                                                        surface::kApplyCodexConfig, "models",
                                                        json::message(models.error())));
  return *std::move(models);
}

// Arguments are decoded in their table's order; the first that fails ends the call.
CommandResult apply(const commands::Arguments& args, const CallContext&) {
  auto api_key = commands::string_argument(args, surface::kApplyCodexConfig, "apiKey");
  if (!api_key)
    return std::unexpected(api_key.error());
  auto api_base = commands::string_argument(args, surface::kApplyCodexConfig, "apiBase");
  if (!api_base)
    return std::unexpected(api_base.error());
  auto models = models_argument(args);
  if (!models)
    return std::unexpected(models.error());
  return answer(codex_config::apply_codex_config(*api_key, *api_base, *models));
}

}  // namespace

void add_config_commands(commands::CommandSet& set) {
  using commands::CommandMode;
  set.add(std::string(surface::kApplyCodexConfig), CommandMode::serial, apply);
  // Commands without arguments ignore whatever a call carries.
  set.add(std::string(surface::kInstallCodexConfig), CommandMode::serial,
          [](const commands::Arguments&, const CallContext&) {
            return answer(codex_config::install_codex_config());
          });
  set.add(std::string(surface::kClearCodexConfig), CommandMode::serial,
          [](const commands::Arguments&, const CallContext&) {
            return answer(codex_config::clear_codex_config());
          });
  set.add(std::string(surface::kCodexConfigStatus), CommandMode::serial,
          [](const commands::Arguments&, const CallContext&) {
            return answer(codex_config::codex_config_status());
          });
}

}  // namespace ostrel::app
