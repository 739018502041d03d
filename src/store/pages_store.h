// The pages' store (surface/names.h names it and its keys) as native code reads it: the key
// the pages keep there once signed in, and the switch behind the tray's "自动恢复 Codex 接入"
// (whether the watch on the Codex home writes our configuration back after Codex rewrote it).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "store/error.h"

#include "store/key_value_store.h"
#include "surface/names.h"

namespace ostrel::store {

// The signed-in key (interface/src/platform/index.ts keeps it); none when signed out or
// when the store cannot be read.
[[nodiscard]] std::optional<std::string> signed_in_key(StoreRegistry& stores);
// The same, from a store opened on its own (the command line).
[[nodiscard]] std::optional<std::string> signed_in_key(const KeyValueStore& store);

// On unless the user turned it off, also when the store cannot be read.
[[nodiscard]] bool repair_switch_on(StoreRegistry& stores);

// Errors: the store's, when it cannot be opened for the change.
[[nodiscard]] std::expected<void, Error> set_repair_switch(StoreRegistry& stores, bool on);

}  // namespace ostrel::store
