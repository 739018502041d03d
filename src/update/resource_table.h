// The update objects offered to each window, by window label and id ("rid"),
// shared by the update check and the download-and-install command.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "update/updater.h"

namespace ostrel::update {

class ResourceTable {
 public:
  // Adds `update` to `window`'s table and gives its id (never 0).
  std::uint32_t add(const std::string& window, std::shared_ptr<const Update> update);
  [[nodiscard]] std::shared_ptr<const Update> find(const std::string& window,
                                                   std::uint32_t rid) const;
  void remove(const std::string& window, std::uint32_t rid);

 private:
  mutable std::mutex mutex_;
  std::uint32_t last_rid_ = 0;
  std::map<std::string, std::map<std::uint32_t, std::shared_ptr<const Update>>> tables_;
};

}  // namespace ostrel::update
