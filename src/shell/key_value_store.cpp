/*
 * Keeps JSON objects in files, read once and written back some time after a change. The registry
 * opens each store on first use and hands out pointers to it; callers edit through the pointer and
 * then report the change by name. That report marks the store dirty and schedules a save, and
 * destruction writes what is still dirty.
 */
#include "shell/key_value_store.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "shell/atomic_file.h"

namespace ostrel::shell {
namespace fs = std::filesystem;

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..")
    return false;
  // The explicit length 3 keeps the NUL in the set; as a plain C string the set would end before
  // it.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::expected<KeyValueStore, std::string> KeyValueStore::open(fs::path file) {
  KeyValueStore store(std::move(file));
  std::ifstream in(store.file_, std::ios::binary);
  if (!in) {
    std::error_code ec;
    // A missing file is a normal first start, not an error: the store comes back without loaded
    // data.
    if (!fs::exists(store.file_, ec))
      return store;
    return std::unexpected("无法读取 " + store.file_.string());
  }
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = nlohmann::ordered_json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  // With exceptions off, a syntax error yields a discarded value. An empty file ends here too, as
  // does valid JSON such as [1].
  if (parsed.is_discarded() || !parsed.is_object()) {
    return std::unexpected(store.file_.string() + " 不是有效的 JSON 对象");
  }
  store.data_ = std::move(parsed);
  return store;
}

nlohmann::ordered_json KeyValueStore::get(std::string_view key) const {
  auto it = data_.find(key);
  // A missing key reads as null, just like a stored null; has() tells the two apart.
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

std::expected<void, std::string> KeyValueStore::save() const {
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  if (ec)
    return std::unexpected("无法创建目录 " + file_.parent_path().string() + "：" + ec.message());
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

std::expected<KeyValueStore*, std::string> StoreRegistry::store(std::string_view name) {
  if (!is_plain_file_name(name))
    return std::unexpected("无效的存储文件名：" + std::string(name));
  if (auto it = stores_.find(name); it != stores_.end())
    return &it->second.store;
  // A failed open is not remembered, so the next call for this name tries the file again.
  auto opened = KeyValueStore::open(folder_ / std::string(name));
  if (!opened)
    return std::unexpected(opened.error());
  auto [it, _] = stores_.emplace(std::string(name), Entry{std::move(*opened), false});
  return &it->second.store;
}

void StoreRegistry::changed(std::string_view name) {
  auto it = stores_.find(name);
  // One timer serves a burst: changes made while dirty neither add a save nor push it back, and go
  // out with the pending one.
  if (it == stores_.end() || it->second.dirty)
    return;
  it->second.dirty = true;
  // The timer may outlive the registry. The weak pointer expires with self_, and the callback then
  // does nothing.
  std::weak_ptr<StoreRegistry*> weak = self_;
  schedule_(kAutoSaveDelay, [weak, key = std::string(name)] {
    if (auto self = weak.lock())
      (*self)->save_if_dirty(key);
  });
}

void StoreRegistry::save_if_dirty(const std::string& name) {
  auto it = stores_.find(name);
  // A flush may have saved the store before its timer fired.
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

}  // namespace ostrel::shell
