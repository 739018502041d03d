#include "app/restart_command.h"

#include "surface/names.h"

namespace ostrel::app {

void add_restart_command(commands::CommandSet& set, RestartFn restart) {
  set.add(std::string(surface::kRestartCodex), commands::CommandMode::serial,
          [restart = std::move(restart)](const commands::Arguments&,
                                         const commands::CallContext&) -> commands::CommandResult {
            auto outcome = restart();
            if (!outcome)
              return std::unexpected(outcome.error());
            return codex_process::to_json(*outcome);
          });
}

}  // namespace ostrel::app
