/*
 * Checks the JSON file store on real files: opening, changing and saving one KeyValueStore, and
 * the StoreRegistry that owns stores by name and delays their saving. Changes stay in memory until
 * save writes them. Two ways of opening differ when the content is no JSON object: open reports an
 * error, open_or_set_aside moves the file away and starts empty. Each test works in a folder of
 * its own that the fixture creates and removes.
 */
#include "store/key_value_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace ostrel::store {
namespace {

namespace fs = std::filesystem;

// The folder is named after the running test, so different tests do not meet in it even when they
// run side by side.
class KeyValueStoreTest : public ::testing::Test {
 protected:
  KeyValueStoreTest()
      : dir(fs::temp_directory_path() /
            ("ostrel-kv-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))) {
    // A run that was killed may have left its folder behind; old files would distort the results.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~KeyValueStoreTest() override { fs::remove_all(dir); }
  std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir;
};

TEST_F(KeyValueStoreTest, SavesWithTwoSpaceIndentKeepingExistingKeys) {
  std::ofstream(dir / "ostrel.json") << R"({"z": 1, "a": {"b": true}})";
  auto store = KeyValueStore::open(dir / "ostrel.json");
  ASSERT_TRUE(store);
  store->set("apiKey", "sk-1");
  ASSERT_TRUE(store->save());
  // z stays before a, so keys keep the file's order and are not sorted. The new key goes last and
  // the file ends with a newline.
  EXPECT_EQ(read(dir / "ostrel.json"),
            "{\n  \"z\": 1,\n  \"a\": {\n    \"b\": true\n  },\n  \"apiKey\": \"sk-1\"\n}\n");
}

TEST_F(KeyValueStoreTest, UnreadableContentIsAnErrorNotAnEmptyStore) {
  // Treating it as empty would overwrite the user's file at the next save.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  // The deep text is 100,000 arrays inside each other. It must end in the same error as the short
  // ones and not exhaust the stack.
  for (const std::string& text : {std::string("{not json"), std::string("[1,2]"), deep}) {
    std::ofstream(dir / "bad.json") << text;
    auto store = KeyValueStore::open(dir / "bad.json");
    ASSERT_FALSE(store) << text;
    EXPECT_EQ(store.error(), (Error{Code::not_a_json_object, (dir / "bad.json").string(), {}}));
  }
}

std::vector<fs::path> set_aside_in(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with("ostrel.json.corrupt-"))
      found.push_back(entry.path());
  }
  return found;
}

TEST_F(KeyValueStoreTest, AChangeSetsAnUnreadableFileAsideAndStartsEmpty) {
  // Twice within one second: the second file aside gets a name of its own.
  for (const char* text : {R"({"apiKey": "sk-1)", "[]"}) {
    std::ofstream(dir / "ostrel.json") << text;
    auto store = KeyValueStore::open_or_set_aside(dir / "ostrel.json");
    // The streamed part runs only when the assertion fails, so error() is not called on a store
    // that opened.
    ASSERT_TRUE(store) << message(store.error());
    EXPECT_FALSE(store->has("apiKey"));
    // The move happens while opening, before anything is saved.
    EXPECT_FALSE(fs::exists(dir / "ostrel.json"));
    store->set("apiKey", "sk-2");
    ASSERT_TRUE(store->save());
  }
  auto aside = set_aside_in(dir);
  ASSERT_EQ(aside.size(), 2u);
  // Finds the order in which the files were set aside: a name lengthened to stay distinct belongs
  // to the later file, so shorter names come first and equal lengths compare as text.
  std::sort(aside.begin(), aside.end(), [](const fs::path& a, const fs::path& b) {
    return a.string().size() < b.string().size() ||
           (a.string().size() == b.string().size() && a < b);
  });
  EXPECT_EQ(read(aside[0]), R"({"apiKey": "sk-1)");
  EXPECT_EQ(read(aside[1]), "[]");
  EXPECT_EQ(read(dir / "ostrel.json"), "{\n  \"apiKey\": \"sk-2\"\n}\n");
}

TEST_F(KeyValueStoreTest, AFileThatCannotBeReadIsNeverSetAside) {
  // A folder in the file's place cannot be read at all, which is not the same as bad content, so
  // neither way of opening may move it.
  fs::create_directory(dir / "ostrel.json");
  for (auto open : {&KeyValueStore::open, &KeyValueStore::open_or_set_aside}) {
    auto store = open(dir / "ostrel.json");
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error(), (Error{Code::not_a_regular_file, (dir / "ostrel.json").string(), {}}));
  }
  EXPECT_TRUE(fs::is_directory(dir / "ostrel.json"));
  EXPECT_TRUE(set_aside_in(dir).empty());
}

TEST_F(KeyValueStoreTest, SaveWritesThroughASymbolicLink) {
  std::ofstream(dir / "real.json") << "{}";
  fs::create_symlink(dir / "real.json", dir / "ostrel.json");
  auto store = KeyValueStore::open(dir / "ostrel.json");
  ASSERT_TRUE(store);
  store->set("k", 1);
  ASSERT_TRUE(store->save());
  // Saving by renaming a new file onto this path would replace the link with a plain file and
  // leave real.json at "{}".
  EXPECT_TRUE(fs::is_symlink(dir / "ostrel.json"));
  EXPECT_EQ(read(dir / "real.json"), "{\n  \"k\": 1\n}\n");
}

TEST_F(KeyValueStoreTest, RegistryCreatesTheFolderAndFlushesPendingChanges) {
  // Declared outside the block because the scheduler refers to it and its task is run after the
  // registry is gone.
  std::vector<std::function<void()>> scheduled;
  {
    // This scheduler only collects the tasks, so nothing is saved by a timer during the test. The
    // data folder does not exist yet.
    StoreRegistry registry(dir / "data", [&](auto, auto task) { scheduled.push_back(task); });
    auto store = registry.store("ostrel.json");
    ASSERT_TRUE(store);
    (*store)->set("apiKey", "sk-2");
    registry.changed("ostrel.json");
    registry.changed("ostrel.json");
    // Two changes before the timer fires share one save.
    EXPECT_EQ(scheduled.size(), 1u);
  }  // destroyed before the timer fired: the change is flushed, the timer does nothing
  EXPECT_EQ(read(dir / "data" / "ostrel.json"), "{\n  \"apiKey\": \"sk-2\"\n}\n");
  // The registry is destroyed by now, so the task has to notice that and must not touch it.
  scheduled[0]();
}

}  // namespace
}  // namespace ostrel::store
