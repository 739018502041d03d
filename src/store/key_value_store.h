// The native key-value store behind `store|*`: one JSON object per file in the
// application data folder, one in-process copy per file shared by every window,
// saved atomically (mode 0600) shortly after each change.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "store/error.h"

namespace ostrel::store {

class KeyValueStore {
 public:
  // Reads the file; a missing file is an empty store. A file that is not a JSON
  // object is an error, never an empty store that the next save would write over.
  [[nodiscard]] static std::expected<KeyValueStore, Error> open(std::filesystem::path file);

  // As open(), except that a file whose content is not a JSON object is renamed to
  // "<name>.corrupt-<UTC time>" beside it and the store starts empty, so a new
  // value can be kept without losing the old bytes. Files that cannot be read at
  // all stay an error.
  [[nodiscard]] static std::expected<KeyValueStore, Error> open_or_set_aside(
      std::filesystem::path file);

  [[nodiscard]] nlohmann::ordered_json get(std::string_view key) const;  // null when absent
  [[nodiscard]] bool has(std::string_view key) const;
  void set(std::string_view key, nlohmann::ordered_json value);
  bool erase(std::string_view key);  // true when the key was there

  // Written with two-space indentation, atomically, mode 0600.
  [[nodiscard]] std::expected<void, Error> save() const;

 private:
  explicit KeyValueStore(std::filesystem::path file) : file_(std::move(file)) {}

  std::filesystem::path file_;
  nlohmann::ordered_json data_ = nlohmann::ordered_json::object();
};

class StoreRegistry {
 public:
  // Runs a task on the main loop after a delay.
  using Scheduler = std::function<void(std::chrono::milliseconds, std::function<void()>)>;
  static constexpr std::chrono::milliseconds kAutoSaveDelay{100};

  StoreRegistry(std::filesystem::path folder, Scheduler schedule);
  ~StoreRegistry();
  StoreRegistry(const StoreRegistry&) = delete;
  StoreRegistry& operator=(const StoreRegistry&) = delete;

  // The store of a plain file name inside the folder, loaded on first use.
  [[nodiscard]] std::expected<KeyValueStore*, Error> store(std::string_view name);
  // The same store for a change: loaded with KeyValueStore::open_or_set_aside.
  [[nodiscard]] std::expected<KeyValueStore*, Error> store_for_change(std::string_view name);

  // Schedules the save of a changed store (several changes share one save).
  void changed(std::string_view name);

  // Saves every store with unsaved changes now (before exit).
  void flush();

 private:
  struct Entry {
    KeyValueStore store;
    bool dirty = false;
  };
  void save_if_dirty(const std::string& name);
  std::expected<KeyValueStore*, Error> find_or_open(std::string_view name,
                                                    bool set_aside_unreadable);

  std::filesystem::path folder_;
  Scheduler schedule_;
  std::map<std::string, Entry, std::less<>> stores_;
  // Pending saves hold a weak share so they do nothing once the registry is gone.
  std::shared_ptr<StoreRegistry*> self_;
};

// A store path must be a plain file name: no folders, no "." or "..".
[[nodiscard]] bool is_plain_file_name(std::string_view name);

}  // namespace ostrel::store
