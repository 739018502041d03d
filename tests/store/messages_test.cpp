/*
 * Holds the store's error codes against a table of their wire names and their user-facing texts.
 * Each row goes through wire_name and message, and the names are collected in a set so that the
 * checks at the end can prove the table complete and the names distinct.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "store/error.h"

namespace ostrel::store {
namespace {

// The only place the store's texts are written out: each code's text and its wire name.
TEST(StoreMessages, EachCodesTextAndName) {
  struct Row {
    // Made of a code, the path or name concerned, and the system's detail, which stays empty where
    // the text has no use for it.
    Error error;
    std::string_view name;
    std::string text;
  };
  // The rows use distinct paths and details, so a text that drops one or puts them in the wrong
  // order fails.
  const Row rows[] = {
      {{Code::home_unset, {}, {}}, "store.home_unset", "无法确定数据目录：HOME 未设置"},
      {{Code::home_not_found, {}, {}},
       "store.home_not_found",
       "无法确定数据目录：找不到用户主目录"},
      {{Code::bad_store_name, "../a", {}}, "store.bad_store_name", "无效的存储文件名：../a"},
      {{Code::open_failed, "/d/s.json", "Permission denied (os error 13)"},
       "store.open_failed",
       "无法打开 /d/s.json：Permission denied (os error 13)"},
      {{Code::not_a_regular_file, "/d/s.json", {}},
       "store.not_a_regular_file",
       "/d/s.json 不是普通文件"},
      {{Code::read_failed, "/d/s.json", {}}, "store.read_failed", "无法读取 /d/s.json"},
      {{Code::not_a_json_object, "/d/s.json", {}},
       "store.not_a_json_object",
       "/d/s.json 不是有效的 JSON 对象"},
      {{Code::remove_failed, "/d/s.json", "E"}, "store.remove_failed", "无法删除 /d/s.json：E"},
      {{Code::move_failed, "/d/s.json", "E"}, "store.move_failed", "无法移走 /d/s.json：E"},
      {{Code::create_directory_failed, "/d", "E"},
       "store.create_directory_failed",
       "无法创建目录 /d：E"},
      {{Code::write_failed, "/d/s.json", "E"}, "store.write_failed", "无法写入 /d/s.json：E"},
  };
  std::set<std::string_view> names;
  for (const auto& row : rows) {
    EXPECT_EQ(wire_name(row.error.code), row.name);
    EXPECT_EQ(message(row.error), row.text) << row.name;
    names.insert(wire_name(row.error.code));
  }
  // The set drops duplicates, so two codes with the same name would make it smaller than the
  // table.
  EXPECT_EQ(names.size(), std::size(rows)) << "one row per code, each name its own";
  // Relies on the codes counting up from 0 with write_failed last: its value 10 plus 1 matches the
  // 11 rows. A new code belongs before write_failed; then this fails until the code has a row.
  EXPECT_EQ(static_cast<int>(Code::write_failed) + 1, static_cast<int>(std::size(rows)));
}

}  // namespace
}  // namespace ostrel::store
