/*
 * Offers the restart to the dispatcher and to the command line. Both take it as a function, so
 * callers can supply another, and both pass its failure text on unchanged.
 */
#include "codex_process/restart_command.h"

#include <ostream>
#include <utility>

#include "codex_process/restart.h"
#include "codex_process/system_world.h"

namespace ostrel::codex_process {

std::expected<RestartOutcome, std::string> restart_on_this_machine() {
  SystemWorld world;
  return restart_codex(world, this_platform);
}

void register_restart_command(Dispatcher& dispatcher, RestartFn restart) {
  dispatcher.add_serial("restart_codex",
                        [restart = std::move(restart)](const nlohmann::json&) -> CommandResult {
                          auto outcome = restart();
                          if (!outcome)
                            return std::unexpected(outcome.error());
                          return to_json(*outcome);
                        });
}

int run_codex_restart_cli(std::ostream& out, std::ostream& err, const RestartFn& restart) {
  auto outcome = restart();
  if (!outcome) {
    err << outcome.error() << '\n';
    return 1;
  }
  // Also reached when Codex was not started: that outcome carries its own message and still exits
  // with 0.
  out << outcome->message << '\n';
  return 0;
}

}  // namespace ostrel::codex_process
