// The store's catalogue: every text of its failures, made here and nowhere else.
#include "store/error.h"

namespace ostrel::store {

// A value that matches no case leaves the switch and becomes "store.unknown", so the caller still
// gets a name. With no default label, a compiler that warns about unhandled enumerators can point
// out a code that has no case here.
std::string_view wire_name(Code code) {
  switch (code) {
    case Code::home_unset:
      return "store.home_unset";
    case Code::home_not_found:
      return "store.home_not_found";
    case Code::bad_store_name:
      return "store.bad_store_name";
    case Code::open_failed:
      return "store.open_failed";
    case Code::not_a_regular_file:
      return "store.not_a_regular_file";
    case Code::read_failed:
      return "store.read_failed";
    case Code::not_a_json_object:
      return "store.not_a_json_object";
    case Code::remove_failed:
      return "store.remove_failed";
    case Code::move_failed:
      return "store.move_failed";
    case Code::create_directory_failed:
      return "store.create_directory_failed";
    case Code::write_failed:
      return "store.write_failed";
  }
  return "store.unknown";
}

// Which fields of the error matter depends on its code: the two home codes read neither, the
// bad-name, not-regular, read and JSON cases read only `subject`, and the others add `detail`. For
// example, open_failed with subject "a.json" and detail "denied" gives "无法打开 a.json：denied".
std::string message(const Error& e) {
  switch (e.code) {
    case Code::home_unset:
      return "无法确定数据目录：HOME 未设置";
    case Code::home_not_found:
      return "无法确定数据目录：找不到用户主目录";
    case Code::bad_store_name:
      return "无效的存储文件名：" + e.subject;
    case Code::open_failed:
      return "无法打开 " + e.subject + "：" + e.detail;
    case Code::not_a_regular_file:
      return e.subject + " 不是普通文件";
    case Code::read_failed:
      return "无法读取 " + e.subject;
    case Code::not_a_json_object:
      return e.subject + " 不是有效的 JSON 对象";
    case Code::remove_failed:
      return "无法删除 " + e.subject + "：" + e.detail;
    case Code::move_failed:
      return "无法移走 " + e.subject + "：" + e.detail;
    case Code::create_directory_failed:
      return "无法创建目录 " + e.subject + "：" + e.detail;
    case Code::write_failed:
      return "无法写入 " + e.subject + "：" + e.detail;
  }
  // Reached only by a code without a case above; the subject and detail still get through, joined
  // without a sentence around them.
  return e.subject + "：" + e.detail;
}

}  // namespace ostrel::store
