/*
 * Reads and changes two settings in the shared pages store, treating an unreadable store as
 * holding neither.
 */
#include "shell/pages_store.h"

namespace ostrel::shell {
namespace {

constexpr std::string_view kKeyName = "apiKey";
constexpr std::string_view kRepairName = "codexAutoRepair";

}  // namespace

std::optional<std::string> signed_in_key(StoreRegistry& stores) {
  auto store = stores.store(kPagesStore);
  if (!store)
    return std::nullopt;
  nlohmann::ordered_json key = (*store)->get(kKeyName);
  // The type is tested first, since get_ref throws on a value that is not a string.
  if (!key.is_string() || key.get_ref<const std::string&>().empty())
    return std::nullopt;
  return key.get<std::string>();
}

bool repair_switch_on(StoreRegistry& stores) {
  auto store = stores.store(kPagesStore);
  // Only a stored boolean false means off. An absent key reads as null, which differs from false,
  // so the switch is on.
  return !store || (*store)->get(kRepairName) != false;
}

std::expected<void, std::string> set_repair_switch(StoreRegistry& stores, bool on) {
  auto store = stores.store_for_change(kPagesStore);
  if (!store)
    return std::unexpected(store.error());
  // Only "off" is kept: absent is the default.
  if (on)
    (*store)->erase(kRepairName);
  else
    (*store)->set(kRepairName, false);
  // Success means changed in memory; the file is written later by the scheduled save.
  stores.changed(kPagesStore);
  return {};
}

}  // namespace ostrel::shell
