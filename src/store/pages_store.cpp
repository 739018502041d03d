/*
 * Reads and changes two entries of the pages' store through the shared registry. Reads fall back
 * to a default when the store does not open, while a change reports that error and otherwise ends
 * by scheduling the save.
 */
#include "store/pages_store.h"

namespace ostrel::store {
namespace {

using surface::kPagesStoreFile;
constexpr std::string_view kRepairName = surface::native_only::kCodexAutoRepairStoreKey;

}  // namespace

std::optional<std::string> signed_in_key(StoreRegistry& stores) {
  auto store = stores.store(kPagesStoreFile);
  return store ? signed_in_key(**store) : std::nullopt;
}

std::optional<std::string> signed_in_key(const KeyValueStore& store) {
  nlohmann::ordered_json key = store.get(surface::kApiKeyStoreKey);
  // The type is tested first because get_ref throws on a value that is not a string.
  if (!key.is_string() || key.get_ref<const std::string&>().empty())
    return std::nullopt;
  return key.get<std::string>();
}

bool repair_switch_on(StoreRegistry& stores) {
  auto store = stores.store(kPagesStoreFile);
  // An absent key reads as null, which differs from false, so only a stored false turns the switch
  // off.
  return !store || (*store)->get(kRepairName) != false;
}

std::expected<void, Error> set_repair_switch(StoreRegistry& stores, bool on) {
  auto store = stores.store_for_change(kPagesStoreFile);
  if (!store)
    return std::unexpected(store.error());
  // Only "off" is kept: absent is the default.
  if (on)
    (*store)->erase(kRepairName);
  else
    (*store)->set(kRepairName, false);
  // The save runs later, so success here does not mean the file is written.
  stores.changed(kPagesStoreFile);
  return {};
}

}  // namespace ostrel::store
