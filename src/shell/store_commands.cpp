/*
 * Exposes the key-value stores to pages as main-loop commands. `named_store` resolves the store
 * from `path`, and `add_keyed` adds the key and passes both to a small action, so the keyed
 * commands share their checks and report errors in one order: path, store, key, then the action's
 * own. Loading stops once the store is resolved. The two changing commands alter the store first
 * and then tell the registry which path changed.
 */
#include "shell/store_commands.h"

#include "commands/arguments.h"
#include "surface/names.h"

namespace ostrel::shell {
namespace {

using commands::Arguments;
using commands::CallContext;
using commands::CommandResult;

// A store's failure as the page gets it: the catalogue's text, with its code.
commands::Rejection rejection(const store::Error& error) {
  std::string text = store::message(error);
  return {std::string(store::wire_name(error.code)), text, text};
}

// The store a call names. A change may replace a file that cannot be read (it is
// kept beside); reading one keeps saying what is wrong with it.
std::expected<store::KeyValueStore*, commands::Rejection> named_store(store::StoreRegistry& stores,
                                                                      std::string_view command,
                                                                      const Arguments& args,
                                                                      bool for_change,
                                                                      std::string& path) {
  // `path` is filled before the lookup so that the action can later name the store to `changed`;
  // when the argument is bad it is left as it was.
  auto given = commands::string_argument(args, command, "path");
  if (!given)
    return std::unexpected(given.error());
  path = std::move(*given);
  // Only `store|set` asks for a change. Deleting also alters the store but uses the plain lookup,
  // so a file that cannot be read makes it fail instead of being replaced.
  auto found = for_change ? stores.store_for_change(path) : stores.store(path);
  if (!found)
    return std::unexpected(rejection(found.error()));
  return *found;
}

// Adds a command that acts on one key of the named store.
template <typename Act>
void add_keyed(commands::CommandSet& set, store::StoreRegistry& stores, std::string_view command,
               bool for_change, Act act) {
  // The handler outlives this call: it owns a copy of `act`, but holds `command` as a view and the
  // registry by reference, so the name's characters and the registry must last as long as the set.
  set.add(std::string(command), commands::CommandMode::main_loop,
          [&stores, command, for_change, act](const Arguments& args,
                                              const CallContext&) -> CommandResult {
            std::string path;
            auto store = named_store(stores, command, args, for_change, path);
            if (!store)
              return std::unexpected(store.error());
            auto key = commands::string_argument(args, command, "key");
            if (!key)
              return std::unexpected(key.error());
            // The first star unwraps the expected, the second follows the pointer inside it.
            return act(**store, path, *key, args);
          });
}

}  // namespace

void add_store_commands(commands::CommandSet& set, store::StoreRegistry& stores) {
  set.add(std::string(surface::kStoreLoad), commands::CommandMode::main_loop,
          [&stores](const Arguments& args, const CallContext&) -> CommandResult {
            std::string path;
            // Loading gives the page no content, only the news that the store could be had. `path`
            // is there because the helper needs somewhere to write it.
            auto store = named_store(stores, surface::kStoreLoad, args, false, path);
            if (!store)
              return std::unexpected(store.error());
            return nullptr;
          });
  add_keyed(set, stores, surface::kStoreGet, false,
            [](store::KeyValueStore& store, const std::string&, const std::string& key,
               const Arguments&) -> CommandResult { return store.get(key); });
  add_keyed(set, stores, surface::kStoreHas, false,
            [](store::KeyValueStore& store, const std::string&, const std::string& key,
               const Arguments&) -> CommandResult { return store.has(key); });
  add_keyed(set, stores, surface::kStoreDelete, false,
            [&stores](store::KeyValueStore& store, const std::string& path, const std::string& key,
                      const Arguments&) -> CommandResult {
              const bool removed = store.erase(key);
              // Erasing an absent key changes nothing, so the registry is not told; the page
              // learns which case it was from the boolean.
              if (removed)
                stores.changed(path);
              return removed;
            });
  add_keyed(set, stores, surface::kStoreSet, true,
            [&stores](store::KeyValueStore& store, const std::string& path, const std::string& key,
                      const Arguments& args) -> CommandResult {
              // The value is taken as it is, with no type check here, and only its absence is
              // refused. Path, store and key have been checked by now, so this error comes up
              // last.
              const auto* value = commands::find_argument(args, "value");
              if (value == nullptr)
                return std::unexpected(commands::argument_rejection(
                    commands::Code::missing_argument, surface::kStoreSet, "value",
                    "missing required key value"));
              store.set(key, *value);
              // Follows `set`, so whatever the registry does about the change finds the new value
              // in place.
              stores.changed(path);
              return nullptr;
            });
}

}  // namespace ostrel::shell
