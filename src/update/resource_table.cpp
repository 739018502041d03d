/*
 * Keeps updates by window and id, with one mutex around each operation. One counter numbers them
 * for all windows, so an id is found only under its own window.
 */
#include "update/resource_table.h"

namespace ostrel::update {

std::uint32_t ResourceTable::add(const std::string& window, std::shared_ptr<const Update> update) {
  std::lock_guard lock(mutex_);
  // Zero is skipped when the counter wraps.
  do {
    ++last_rid_;
  } while (last_rid_ == 0);
  tables_[window][last_rid_] = std::move(update);
  return last_rid_;
}

std::shared_ptr<const Update> ResourceTable::find(const std::string& window,
                                                  std::uint32_t rid) const {
  std::lock_guard lock(mutex_);
  auto table = tables_.find(window);
  if (table == tables_.end())
    return nullptr;
  auto it = table->second.find(rid);
  // The caller shares ownership, so a later remove leaves its update alive.
  return it == table->second.end() ? nullptr : it->second;
}

void ResourceTable::remove(const std::string& window, std::uint32_t rid) {
  std::lock_guard lock(mutex_);
  if (auto table = tables_.find(window); table != tables_.end())
    table->second.erase(rid);
}

}  // namespace ostrel::update
