/*
 * Puts the manager's failures into words: wire_name gives each code a dotted ASCII name, and
 * message gives the Chinese text a person reads. File failures pass through one table in both
 * directions: from_fs turns an fs code into ours when the failure is taken in, and message turns
 * it back so that fs supplies the wording. The text of an OperationError starts from that of its
 * inner Error and gains clauses for the settings kept and the stage reached. A new code therefore
 * needs a case in both switches, and a table row too if it comes from fs.
 */
#include "codex_config/messages.h"

#include <utility>

#include "fs/messages.h"

namespace ostrel::codex_config {
namespace {

// The codes fs reported, and theirs.
constexpr std::pair<Code, fs::Code> file_codes[] = {
    {Code::read_failed, fs::Code::read_failed},
    {Code::broken_link, fs::Code::broken_link},
    {Code::not_a_regular_file, fs::Code::not_a_regular_file},
    {Code::not_utf8, fs::Code::not_utf8},
    {Code::create_directory_failed, fs::Code::create_directory_failed},
    {Code::write_failed, fs::Code::write_failed},
    {Code::remove_failed, fs::Code::remove_failed},
    {Code::changed_since_read, fs::Code::changed_since_read},
};

// The clause for what an operation had already done when it failed. Each non-empty text opens with
// "；" because it is appended to a finished message. Apply reports config_switched when writing
// auth.json fails and both_switched when a later step fails; clear uses the two restored values in
// the same way.
const char* reached_text(Reached reached) {
  switch (reached) {
    case Reached::nothing:
      return "";
    case Reached::config_switched:
      return "；config.toml 已指向 Ostrel，Codex 可以使用，但 auth.json 未更新";
    case Reached::both_switched:
      return "；config.toml 和 auth.json 已指向 Ostrel，Codex 可以使用";
    case Reached::config_restored:
      return "；config.toml 已还原，但 auth.json 中仍有 Ostrel 的 API Key，请再次清除";
    case Reached::both_restored:
      return "；config.toml 和 auth.json 已还原，请再次清除以删除 Ostrel 的其余文件";
  }
  // Reached only by a value outside the enumerators. With no default in the switch, compilers can
  // warn when a new enumerator has no case.
  return "";
}

}  // namespace

// The view refers to a string literal, so it stays valid however long the caller keeps it. A value
// that matches no case gives "codex_config.unknown" rather than failing.
std::string_view wire_name(Code code) {
  switch (code) {
    case Code::codex_home_not_utf8:
      return "codex_config.codex_home_not_utf8";
    case Code::codex_home_blank:
      return "codex_config.codex_home_blank";
    case Code::codex_home_not_a_directory:
      return "codex_config.codex_home_not_a_directory";
    case Code::no_user_home:
      return "codex_config.no_user_home";
    case Code::create_folder_failed:
      return "codex_config.create_folder_failed";
    case Code::home_not_writable:
      return "codex_config.home_not_writable";
    case Code::lock_failed:
      return "codex_config.lock_failed";
    case Code::lock_not_a_file:
      return "codex_config.lock_not_a_file";
    case Code::read_failed:
      return "codex_config.read_failed";
    case Code::broken_link:
      return "codex_config.broken_link";
    case Code::not_a_regular_file:
      return "codex_config.not_a_regular_file";
    case Code::not_utf8:
      return "codex_config.not_utf8";
    case Code::create_directory_failed:
      return "codex_config.create_directory_failed";
    case Code::write_failed:
      return "codex_config.write_failed";
    case Code::remove_failed:
      return "codex_config.remove_failed";
    case Code::changed_since_read:
      return "codex_config.changed_since_read";
    case Code::move_failed:
      return "codex_config.move_failed";
    case Code::state_unreadable:
      return "codex_config.state_unreadable";
    case Code::config_unparsable:
      return "codex_config.config_unparsable";
    case Code::template_unreadable:
      return "codex_config.template_unreadable";
    case Code::template_not_object:
      return "codex_config.template_not_object";
    case Code::merge_conflict:
      return "codex_config.merge_conflict";
    case Code::api_key_not_utf8:
      return "codex_config.api_key_not_utf8";
    case Code::api_key_blank:
      return "codex_config.api_key_blank";
    case Code::api_base_not_utf8:
      return "codex_config.api_base_not_utf8";
    case Code::no_state:
      return "codex_config.no_state";
    case Code::no_key_in_state:
      return "codex_config.no_key_in_state";
    case Code::kept_changing:
      return "codex_config.kept_changing";
    case Code::cleared_state_set_aside:
      return "codex_config.cleared_state_set_aside";
    case Code::cleared_without_state:
      return "codex_config.cleared_without_state";
  }
  return "codex_config.unknown";
}

// Takes the error by value so that its strings can be moved into ours. An fs code without a row in
// the table comes out as read_failed, so a code added to fs needs a row here to keep its meaning.
Error from_fs(fs::Error error) {
  Code code = Code::read_failed;
  for (const auto& [ours, theirs] : file_codes) {
    if (theirs == error.code)
      code = ours;
  }
  return Error{code, std::move(error.subject), std::move(error.detail)};
}

// What subject and detail hold depends on the code: often a path and the system's reason, but some
// codes fill only one of them or neither. Whoever builds an Error must fill the parts its case
// prints.
std::string message(const Error& error) {
  const std::string& subject = error.subject;
  const std::string& detail = error.detail;
  switch (error.code) {
    case Code::codex_home_not_utf8:
      return "CODEX_HOME 不是有效的 UTF-8 路径";
    case Code::codex_home_blank:
      return "CODEX_HOME 为空";
    case Code::codex_home_not_a_directory:
      return "CODEX_HOME 不是目录: " + subject;
    case Code::no_user_home:
      return "无法定位用户主目录";
    case Code::create_folder_failed:
      return "创建 " + subject + " 失败: " + detail;
    case Code::home_not_writable:
      return "无法写入 Codex 目录 " + subject + ": " + detail;
    case Code::lock_failed:
      return "无法锁定 " + subject + ": " + detail;
    case Code::lock_not_a_file:
      return "无法锁定 " + subject + ": 不是普通文件";
    case Code::move_failed:
      return "移动 " + subject + " 失败: " + detail;
    case Code::state_unreadable:
      return "解析 state 失败: " + detail;
    case Code::config_unparsable:
      return "解析 config.toml 失败: " + detail;
    case Code::template_unreadable:
      return "解析内置 model catalog 模板失败: " + detail;
    case Code::template_not_object:
      return "model catalog 模板根节点必须是 object";
    case Code::merge_conflict:
      return "无法在保留 config.toml 中其他设置的同时移除 Ostrel 的设置，未更改任何文件；"
             "请在 config.toml 中手动删除 [model_providers.ostrel] 及 model_provider 等 "
             "Ostrel 写入的设置";
    case Code::api_key_not_utf8:
      return "api_key 不是有效的 UTF-8";
    case Code::api_key_blank:
      return "api_key 为空";
    case Code::api_base_not_utf8:
      return "服务地址不是有效的 UTF-8";
    case Code::no_state:
      return "尚无 Ostrel 备份状态，请先完成一键授权登录";
    case Code::no_key_in_state:
      return "备份中无 API Key，请重新授权登录";
    // Both strings are paths here: the operation passes config.toml as the subject and auth.json
    // as the detail.
    case Code::kept_changing:
      return subject + " 或 " + detail + " 在写入时一再被其他程序修改，请稍后再试";
    // The subject is the place the state file was moved to, not where it was; the detail is the
    // reason it could not be parsed.
    case Code::cleared_state_set_aside:
      return "解析 state 失败: " + detail + "；已将它移到 " + subject +
             " 保留，并在没有备份的情况下清除了 Ostrel 配置";
    case Code::cleared_without_state:
      return "未找到 Ostrel 的备份状态 " + subject + "；已在没有备份的情况下清除了 Ostrel 配置";
    // These are the codes in file_codes. They leave the switch to be worded below, and being
    // listed by name keeps the switch complete without a default.
    case Code::read_failed:
    case Code::broken_link:
    case Code::not_a_regular_file:
    case Code::not_utf8:
    case Code::create_directory_failed:
    case Code::write_failed:
    case Code::remove_failed:
    case Code::changed_since_read:
      break;
  }
  // A file failure reads as fs words it.
  fs::Code theirs = fs::Code::read_failed;
  // The same table read the other way. A code without a row, including a value the switch does not
  // know, is worded as a read failure.
  for (const auto& [ours, same] : file_codes) {
    if (ours == error.code)
      theirs = same;
  }
  return fs::message(fs::Error{theirs, subject, detail});
}

std::string message(const OperationError& error) {
  std::string text = message(error.error);
  if (!error.kept.empty()) {
    std::string names;
    // The separator goes before each name but the first, so kept names "a" and "b" read "a、b".
    for (const std::string& name : error.kept)
      names += (names.empty() ? "" : "、") + name;
    text += "；无法判断 " + names + " 是否为你原有的设置，已保留";
  }
  // The stage comes last, after any kept settings, and adds nothing for Reached::nothing.
  return text + reached_text(error.reached);
}

}  // namespace ostrel::codex_config
