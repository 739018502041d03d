/*
 * Keeps JSON objects in memory, one per file, and writes changed ones back after a delay.
 * StoreRegistry opens a store on first use and hands out the same object from then on. set() and
 * erase() touch only memory and tell the registry nothing, so the caller reports a change through
 * changed(), which marks the store dirty and schedules a save. flush(), also run by the
 * destructor, writes the stores that are still dirty.
 */
#include "store/key_value_store.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "fs/os_error.h"
#include "fs/set_aside.h"
#include "json/reader.h"
#include "store/owner_only_file.h"

namespace ostrel::store {
namespace fs = std::filesystem;

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..")
    return false;
  // The length is given because the third character is a NUL, at which a plain literal would end.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

namespace {

std::expected<nlohmann::ordered_json, Error> read_object(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    // Taken before exists(), which may overwrite errno.
    const int error = errno;
    std::error_code ec;
    // Only a file known to be absent counts as an empty store; when the check itself fails, ec is
    // set and open_failed is returned.
    if (!fs::exists(file, ec) && !ec)
      return nlohmann::ordered_json::object();
    return std::unexpected(Error{Code::open_failed, file.string(), ostrel::fs::os_error(error)});
  }
  std::error_code ec;
  // On some systems a folder opens without an error, so the type is checked as well.
  if (!fs::is_regular_file(file, ec))
    return std::unexpected(Error{Code::not_a_regular_file, file.string(), {}});
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    return std::unexpected(Error{Code::read_failed, file.string(), {}});
  }
  // The file holds the API key: the reader's message may quote its text, so only
  // the kind of problem is said.
  auto parsed = json::parse_value(text.str());
  if (!parsed || !parsed->is_object()) {
    return std::unexpected(Error{Code::not_a_json_object, file.string(), {}});
  }
  return std::move(*parsed);
}

}  // namespace

std::expected<KeyValueStore, Error> KeyValueStore::open(fs::path file) {
  KeyValueStore store(std::move(file));
  auto data = read_object(store.file_);
  if (!data)
    return std::unexpected(std::move(data.error()));
  store.data_ = std::move(*data);
  return store;
}

std::expected<KeyValueStore, Error> KeyValueStore::open_or_set_aside(fs::path file) {
  KeyValueStore store(std::move(file));
  // Only content that is not a JSON object is moved away. A file that could not be opened may
  // still hold good data, so that error is returned and the file stays.
  auto data = read_object(store.file_);
  if (data) {
    store.data_ = std::move(*data);
  } else if (data.error().code != Code::not_a_json_object) {
    return std::unexpected(std::move(data.error()));
  } else if (auto moved = ostrel::fs::set_aside(store.file_); !moved) {
    return std::unexpected(Error{moved.error().kept_both ? Code::remove_failed : Code::move_failed,
                                 store.file_.string(), ostrel::fs::os_error(moved.error().error)});
  }
  return store;
}

nlohmann::ordered_json KeyValueStore::get(std::string_view key) const {
  auto it = data_.find(key);
  // Null stands for an absent key as well as for a stored null; has() tells them apart.
  return it == data_.end() ? nlohmann::ordered_json() : *it;
}

bool KeyValueStore::has(std::string_view key) const {
  return data_.contains(key);
}

void KeyValueStore::set(std::string_view key, nlohmann::ordered_json value) {
  data_[std::string(key)] = std::move(value);
}

bool KeyValueStore::erase(std::string_view key) {
  auto it = data_.find(key);
  if (it == data_.end())
    return false;
  data_.erase(it);
  return true;
}

std::expected<void, Error> KeyValueStore::save() const {
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  if (ec)
    return std::unexpected(
        Error{Code::create_directory_failed, file_.parent_path().string(), ec.message()});
  // Invalid UTF-8 from the page is replaced rather than failing the save.
  return write_file_atomic(
      file_, data_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

StoreRegistry::StoreRegistry(fs::path folder, Scheduler schedule)
    : folder_(std::move(folder)),
      schedule_(std::move(schedule)),
      self_(std::make_shared<StoreRegistry*>(this)) {}

StoreRegistry::~StoreRegistry() {
  flush();
}

std::expected<KeyValueStore*, Error> StoreRegistry::store(std::string_view name) {
  return find_or_open(name, false);
}

std::expected<KeyValueStore*, Error> StoreRegistry::store_for_change(std::string_view name) {
  return find_or_open(name, true);
}

std::expected<KeyValueStore*, Error> StoreRegistry::find_or_open(std::string_view name,
                                                                 bool set_aside_unreadable) {
  if (!is_plain_file_name(name))
    return std::unexpected(Error{Code::bad_store_name, std::string(name), {}});
  // An open store is returned as it is: set_aside_unreadable has no effect on it, and later edits
  // of the file from outside are not seen.
  if (auto it = stores_.find(name); it != stores_.end())
    return &it->second.store;
  fs::path file = folder_ / std::string(name);
  auto opened = set_aside_unreadable ? KeyValueStore::open_or_set_aside(std::move(file))
                                     : KeyValueStore::open(std::move(file));
  // A failure is not remembered, so the next call tries the file again.
  if (!opened)
    return std::unexpected(opened.error());
  auto [it, _] = stores_.emplace(std::string(name), Entry{std::move(*opened), false});
  return &it->second.store;
}

void StoreRegistry::changed(std::string_view name) {
  auto it = stores_.find(name);
  // A store already dirty has its save scheduled, and later changes do not postpone it: two
  // changes within the delay go out together, timed from the first.
  if (it == stores_.end() || it->second.dirty)
    return;
  it->second.dirty = true;
  // The callback may run after the registry is gone; the token then fails to lock and nothing is
  // touched. It holds a bare pointer, so locking it does not keep the registry alive.
  std::weak_ptr<StoreRegistry*> weak = self_;
  schedule_(kAutoSaveDelay, [weak, key = std::string(name)] {
    if (auto self = weak.lock())
      (*self)->save_if_dirty(key);
  });
}

void StoreRegistry::save_if_dirty(const std::string& name) {
  auto it = stores_.find(name);
  // A timer still fires after a flush(). If a new change came in between, that timer saves it
  // early and the later one finds nothing to do.
  if (it == stores_.end() || !it->second.dirty)
    return;
  it->second.dirty = false;
  // A failed auto-save is retried with the next change.
  (void)it->second.store.save();
}

void StoreRegistry::flush() {
  for (auto& [name, entry] : stores_) {
    if (!entry.dirty)
      continue;
    entry.dirty = false;
    (void)entry.store.save();
  }
}

}  // namespace ostrel::store
