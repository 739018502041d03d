// The page's key-value stores as commands: `store|load`, `store|get`, `store|set`,
// `store|delete` and `store|has`, each naming its store by a plain file name in
// `path`. They run on the main loop, where the stores live.
#pragma once

#include "commands/command_set.h"
#include "store/key_value_store.h"

namespace ostrel::shell {

void add_store_commands(commands::CommandSet& set, store::StoreRegistry& stores);

}  // namespace ostrel::shell
