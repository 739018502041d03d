/*
 * Checks the store against real files in a temporary folder: the exact text saved, the refusal of
 * bad content, saving through a link, and the registry's delayed saves. Each test writes a file,
 * changes it through the store and reads the bytes back.
 */
#include "shell/key_value_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace ostrel::shell {
namespace {

namespace fs = std::filesystem;

class KeyValueStoreTest : public ::testing::Test {
 protected:
  KeyValueStoreTest()
      : dir(fs::temp_directory_path() /
            ("ostrel-kv-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))) {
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
  // "z" stands before "a" to show that keys keep the file's order and are not sorted; a new key
  // goes last. The temporary stream closes at the end of the statement, so the text is on disk
  // before open.
  std::ofstream(dir / "ostrel.json") << R"({"z": 1, "a": {"b": true}})";
  auto store = KeyValueStore::open(dir / "ostrel.json");
  ASSERT_TRUE(store);
  store->set("apiKey", "sk-1");
  ASSERT_TRUE(store->save());
  EXPECT_EQ(read(dir / "ostrel.json"),
            "{\n  \"z\": 1,\n  \"a\": {\n    \"b\": true\n  },\n  \"apiKey\": \"sk-1\"\n}\n");
}

TEST_F(KeyValueStoreTest, UnreadableContentIsAnErrorNotAnEmptyStore) {
  // Treating it as empty would overwrite the user's file at the next save.
  for (const char* text : {"{not json", "[1,2]"}) {
    std::ofstream(dir / "bad.json") << text;
    auto store = KeyValueStore::open(dir / "bad.json");
    ASSERT_FALSE(store) << text;
    EXPECT_EQ(store.error(), (dir / "bad.json").string() + " 不是有效的 JSON 对象");
  }
}

TEST_F(KeyValueStoreTest, SaveWritesThroughASymbolicLink) {
  std::ofstream(dir / "real.json") << "{}";
  fs::create_symlink(dir / "real.json", dir / "ostrel.json");
  auto store = KeyValueStore::open(dir / "ostrel.json");
  ASSERT_TRUE(store);
  store->set("k", 1);
  ASSERT_TRUE(store->save());
  // A save that renamed a new file over this path would replace the link with a regular file and
  // leave real.json unchanged.
  EXPECT_TRUE(fs::is_symlink(dir / "ostrel.json"));
  EXPECT_EQ(read(dir / "real.json"), "{\n  \"k\": 1\n}\n");
}

TEST_F(KeyValueStoreTest, RegistryCreatesTheFolderAndFlushesPendingChanges) {
  // Declared outside the block so that the scheduled task outlives the registry and can be run
  // after it.
  std::vector<std::function<void()>> scheduled;
  {
    StoreRegistry registry(dir / "data", [&](auto, auto task) { scheduled.push_back(task); });
    auto store = registry.store("ostrel.json");
    ASSERT_TRUE(store);
    (*store)->set("apiKey", "sk-2");
    registry.changed("ostrel.json");
    registry.changed("ostrel.json");
    // The second change joins the save already pending instead of scheduling another.
    EXPECT_EQ(scheduled.size(), 1u);
  }  // destroyed before the timer fired: the change is flushed, the timer does nothing
  EXPECT_EQ(read(dir / "data" / "ostrel.json"), "{\n  \"apiKey\": \"sk-2\"\n}\n");
  scheduled[0]();
}

}  // namespace
}  // namespace ostrel::shell
