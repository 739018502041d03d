/*
 * Pins the texts users see for each kind of failure. An error is a code, a subject and a detail;
 * message() turns it into a sentence and wire_name() into a stable identifier. An operation's
 * error wraps such an error with how far the operation got and which settings it left alone, and
 * its message appends a clause for each. The last test checks that an error taken over from the fs
 * layer reads the same as it did there.
 */
#include "codex_config/messages.h"

#include <gtest/gtest.h>

#include <set>

#include "fs/messages.h"

namespace ostrel::codex_config {
namespace {

// Every code's text, byte for byte, and what an operation adds to it: the one place the
// wording is held.
TEST(CodexConfigMessages, EachCodeHasItsText) {
  // Sample values shared by the rows. The expected texts are built from them, so a subject and a
  // detail that changed places would show.
  const std::string path = "/h/.codex/x";
  const std::string os = "Permission denied (os error 13)";
  const std::string fault = "missing field `version` at line 1 column 2";
  // Each row gives code, subject and detail, then the wire name without its prefix, then the full
  // sentence. Empty braces mark a part the code does not use. kept_changing is the odd one: its
  // detail holds a second path instead of a reason.
  const struct {
    Error error;
    std::string wire;
    std::string text;
  } rows[] = {
      {{Code::codex_home_not_utf8, {}, {}},
       "codex_home_not_utf8",
       "CODEX_HOME 不是有效的 UTF-8 路径"},
      {{Code::codex_home_blank, {}, {}}, "codex_home_blank", "CODEX_HOME 为空"},
      {{Code::codex_home_not_a_directory, path, {}},
       "codex_home_not_a_directory",
       "CODEX_HOME 不是目录: " + path},
      {{Code::no_user_home, {}, {}}, "no_user_home", "无法定位用户主目录"},
      {{Code::create_folder_failed, path, os},
       "create_folder_failed",
       "创建 " + path + " 失败: " + os},
      {{Code::home_not_writable, path, os},
       "home_not_writable",
       "无法写入 Codex 目录 " + path + ": " + os},
      {{Code::lock_failed, path, os}, "lock_failed", "无法锁定 " + path + ": " + os},
      {{Code::lock_not_a_file, path, {}}, "lock_not_a_file", "无法锁定 " + path + ": 不是普通文件"},
      {{Code::read_failed, path, os}, "read_failed", "读取 " + path + " 失败: " + os},
      {{Code::broken_link, path, {}},
       "broken_link",
       "读取 " + path + " 失败: 符号链接指向的文件不存在"},
      {{Code::not_a_regular_file, path, {}},
       "not_a_regular_file",
       "读取 " + path + " 失败: 不是普通文件"},
      {{Code::not_utf8, path, {}},
       "not_utf8",
       "读取 " + path + " 失败: stream did not contain valid UTF-8"},
      {{Code::create_directory_failed, path, os},
       "create_directory_failed",
       "创建目录 " + path + " 失败: " + os},
      {{Code::write_failed, path, os}, "write_failed", "写入 " + path + " 失败: " + os},
      {{Code::remove_failed, path, os}, "remove_failed", "删除 " + path + " 失败: " + os},
      {{Code::changed_since_read, path, {}},
       "changed_since_read",
       "写入 " + path + " 失败: 文件在读取后被其他程序修改"},
      {{Code::move_failed, path, os}, "move_failed", "移动 " + path + " 失败: " + os},
      {{Code::state_unreadable, {}, fault}, "state_unreadable", "解析 state 失败: " + fault},
      {{Code::config_unparsable, {}, "expected a value at line 1 column 5"},
       "config_unparsable",
       "解析 config.toml 失败: expected a value at line 1 column 5"},
      {{Code::template_unreadable, {}, "parse error"},
       "template_unreadable",
       "解析内置 model catalog 模板失败: parse error"},
      {{Code::template_not_object, {}, {}},
       "template_not_object",
       "model catalog 模板根节点必须是 object"},
      {{Code::merge_conflict, {}, {}},
       "merge_conflict",
       "无法在保留 config.toml 中其他设置的同时移除 Ostrel 的设置，未更改任何文件；请在 "
       "config.toml 中手动删除 [model_providers.ostrel] 及 model_provider 等 Ostrel 写入的设置"},
      {{Code::api_key_not_utf8, {}, {}}, "api_key_not_utf8", "api_key 不是有效的 UTF-8"},
      {{Code::api_key_blank, {}, {}}, "api_key_blank", "api_key 为空"},
      {{Code::api_base_not_utf8, {}, {}}, "api_base_not_utf8", "服务地址不是有效的 UTF-8"},
      {{Code::no_state, {}, {}}, "no_state", "尚无 Ostrel 备份状态，请先完成一键授权登录"},
      {{Code::no_key_in_state, {}, {}}, "no_key_in_state", "备份中无 API Key，请重新授权登录"},
      {{Code::kept_changing, "/h/config.toml", "/h/auth.json"},
       "kept_changing",
       "/h/config.toml 或 /h/auth.json 在写入时一再被其他程序修改，请稍后再试"},
      {{Code::cleared_state_set_aside, path, fault},
       "cleared_state_set_aside",
       "解析 state 失败: " + fault + "；已将它移到 " + path +
           " 保留，并在没有备份的情况下清除了 Ostrel 配置"},
      {{Code::cleared_without_state, path, {}},
       "cleared_without_state",
       "未找到 Ostrel 的备份状态 " + path + "；已在没有备份的情况下清除了 Ostrel 配置"},
  };
  std::set<std::string> wires;
  for (const auto& row : rows) {
    // Names the row in a failure report, since all rows share the same two checks.
    SCOPED_TRACE(row.wire);
    EXPECT_EQ(message(row.error), row.text);
    // The prefix is added here rather than repeated in each row: "lock_failed" must come out as
    // "codex_config.lock_failed".
    EXPECT_EQ(wire_name(row.error.code), "codex_config." + row.wire);
    wires.insert(row.wire);
  }
  // A set drops duplicates, so equal sizes prove that no two rows share a wire name, as a row
  // pasted twice would.
  EXPECT_EQ(wires.size(), std::size(rows));
}

TEST(CodexConfigMessages, AnOperationAddsTheSettingsKeptAndWhatAlreadyStands) {
  // One fixed failure for all rows, so that only the appended clause differs between them.
  const Error write{Code::write_failed, "/h/auth.json", "No space left on device (os error 28)"};
  const std::string failed = "写入 /h/auth.json 失败: No space left on device (os error 28)";
  // What the user is told about files already changed when the operation stopped. With
  // Reached::nothing the message is the bare failure, without a trailing separator.
  const struct {
    Reached reached;
    std::string added;
  } rows[] = {
      {Reached::nothing, ""},
      {Reached::config_switched,
       "；config.toml 已指向 Ostrel，Codex 可以使用，但 auth.json 未更新"},
      {Reached::both_switched, "；config.toml 和 auth.json 已指向 Ostrel，Codex 可以使用"},
      {Reached::config_restored,
       "；config.toml 已还原，但 auth.json 中仍有 Ostrel 的 API Key，请再次清除"},
      {Reached::both_restored,
       "；config.toml 和 auth.json 已还原，请再次清除以删除 Ostrel 的其余文件"},
  };
  for (const auto& row : rows) {
    // `kept` is empty here, so the clause about settings left alone must not appear.
    EXPECT_EQ(message(OperationError{.error = write, .reached = row.reached, .kept = {}}),
              failed + row.added);
  }
  // The reverse case: nothing to say about progress, but two settings kept. Their names are joined
  // with "、" inside one clause, which follows the failure after a "；".
  const OperationError cleared{.error = {Code::cleared_without_state, "/h/ostrel-state.json", {}},
                               .reached = Reached::nothing,
                               .kept = {"preferred_auth_method", "features.skills"}};
  EXPECT_EQ(message(cleared),
            "未找到 Ostrel 的备份状态 /h/ostrel-state.json；已在没有备份的情况下清除了 Ostrel "
            "配置；无法判断 preferred_auth_method、features.skills 是否为你原有的设置，已保留");
}

TEST(CodexConfigMessages, AFileFailureKeepsWhatFsSaid) {
  const fs::Error read{fs::Code::not_a_regular_file, "/h/config.toml", ""};
  // The conversion carries over code, subject and detail. Comparing the two messages as well keeps
  // the wordings of both layers from drifting apart.
  const Error ours = from_fs(read);
  EXPECT_EQ(ours, (Error{Code::not_a_regular_file, "/h/config.toml", ""}));
  EXPECT_EQ(message(ours), fs::message(read));
}

}  // namespace
}  // namespace ostrel::codex_config
