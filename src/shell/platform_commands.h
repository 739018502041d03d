// What a page asks of the platform, as commands: `opener|open_url` (web addresses
// only), `window|hide` and `window|start_dragging` (of the calling window), `app|exit`
// and `app|restart`. They run on the main loop, the platform's one thread.
#pragma once

#include "commands/command_set.h"
#include "shell/platform/platform.h"

namespace ostrel::shell {

void add_platform_commands(commands::CommandSet& set, Platform& platform);

}  // namespace ostrel::shell
