/*
 * Registers one serial command that calls the supplied restart function and turns its result into
 * JSON or a rejection.
 */
#include "app/restart_command.h"

#include "codex_process/messages.h"
#include "surface/names.h"

namespace ostrel::app {

void add_restart_command(commands::CommandSet& set, RestartFn restart) {
  // The handler owns the moved function, but whatever that function captures by reference must
  // outlive the handler.
  set.add(std::string(surface::kRestartCodex), commands::CommandMode::serial,
          [restart = std::move(restart)](const commands::Arguments&,
                                         const commands::CallContext&) -> commands::CommandResult {
            auto outcome = restart();
            if (!outcome) {
              const std::string text = codex_process::message(outcome.error());
              return std::unexpected(commands::Rejection(
                  std::string(codex_process::wire_name(outcome.error().code)), text, text));
            }
            return codex_process::to_json(*outcome);
          });
}

}  // namespace ostrel::app
