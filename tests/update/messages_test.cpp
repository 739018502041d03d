/*
 * Pins the user-facing text of update errors and the stable wire name of each code. A table pairs
 * an Error with the full message and with the shorter form that message_detail gives. The first
 * loop compares both forms and collects the codes it has seen. The second walks the enumeration
 * from its first to its last code and demands a row and a distinct wire name for each, so it
 * depends on what the first loop collected.
 */
#include "update/messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "error_printer.h"
#include "update/running_program.h"

namespace ostrel::update {
namespace {

// Every code's text, and what follows a page's own words for its kind.
TEST(Messages, EveryCodeHasItsText) {
  // One expected rendering. A code may have several rows when its text depends on which fields are
  // filled, as endpoint_invalid does: with the detail "Bad scheme" that detail is shown, and
  // without one the subject "h:" is shown instead.
  struct Row {
    // Written as code, subject, detail. What the last two mean depends on the code: for
    // check_failed the subject is the name of the HTTP failure and the detail is its text or its
    // limit.
    Error error;
    // The whole sentence, heading included, compared character for character, so full-width
    // punctuation counts as well.
    std::string text;
    // Equal to text for messages without a separate heading, such as an invalid endpoint or a
    // missing public key. The heading is not cut at a fixed mark: a timed-out check reads
    // "检查更新超时（超过 1 分钟）", and its detail starts at "超时", with no colon between them.
    std::string detail;  // the text after its heading
  };
  // Taken from the constant itself, so rewording that advice does not break the translocated row;
  // the row then pins only the heading in front of it.
  const std::string moved = std::string(kMoveToApplications);
  // Limits arrive as text in seconds and are worded by kind: a timeout of "60" becomes 1 minute
  // and "3600" becomes 60 minutes, while a stall of "60" stays 60 seconds. install_restore_failed
  // packs three lines into its detail: why the replacement failed, why the old program could not
  // be put back ("Busy"), and where it is kept now. An identifier that is present but empty shows
  // as "()", whereas a bundle with no identifier has its own code and shows "(没有标识)".
  const Row rows[] = {
      {{Errc::api_base_empty, {}, {}}, "api_base 为空", "api_base 为空"},
      {{Errc::endpoint_invalid, "x", "Bad scheme"},
       "更新端点无效: Bad scheme",
       "更新端点无效: Bad scheme"},
      {{Errc::endpoint_invalid, "h:", {}}, "更新端点无效: h:", "更新端点无效: h:"},
      {{Errc::endpoint_insecure, "http://a/f", {}},
       "更新端点必须使用 https: http://a/f",
       "更新端点必须使用 https: http://a/f"},
      {{Errc::download_url_invalid, "h:", {}}, "下载地址无效: h:", "下载地址无效: h:"},
      {{Errc::download_url_insecure, "http://a/f", {}},
       "下载地址必须使用 https: http://a/f",
       "下载地址必须使用 https: http://a/f"},
      {{Errc::version_invalid, "1.x", {}}, "不是有效的版本号: 1.x", "不是有效的版本号: 1.x"},
      {{Errc::current_version_invalid, "dev", {}}, "当前版本号无效: dev", "当前版本号无效: dev"},
      {{Errc::check_failed, "http.transfer_failed", "Could not resolve host: a"},
       "检查更新失败: Could not resolve host: a",
       "Could not resolve host: a"},
      {{Errc::check_failed, "http.timed_out", "60"},
       "检查更新超时（超过 1 分钟）",
       "超时（超过 1 分钟）"},
      {{Errc::check_failed, "http.cancelled", {}}, "检查更新失败: 已取消", "已取消"},
      {{Errc::feed_status, {}, "502"}, "检查更新失败: 服务器返回 HTTP 502", "服务器返回 HTTP 502"},
      {{Errc::manifest_not_json, {}, "syntax error at 1"},
       "更新清单无效: 不是有效的 JSON: syntax error at 1",
       "不是有效的 JSON: syntax error at 1"},
      {{Errc::manifest_not_object, {}, {}}, "更新清单无效: 不是 JSON 对象", "不是 JSON 对象"},
      {{Errc::manifest_not_object, "platforms.linux-x86_64", {}},
       "更新清单无效: platforms.linux-x86_64 不是 JSON 对象",
       "platforms.linux-x86_64 不是 JSON 对象"},
      {{Errc::manifest_member_missing, {}, "version"},
       "更新清单无效: 缺少 version",
       "缺少 version"},
      {{Errc::manifest_member_missing, "platforms.linux-x86_64", "url"},
       "更新清单无效: platforms.linux-x86_64 缺少 url",
       "platforms.linux-x86_64 缺少 url"},
      {{Errc::manifest_member_not_text, {}, "notes"},
       "更新清单无效: notes 不是字符串",
       "notes 不是字符串"},
      {{Errc::manifest_member_empty, "platforms.a", "signature"},
       "更新清单无效: platforms.a signature 为空",
       "platforms.a signature 为空"},
      {{Errc::manifest_no_platform, "linux-x86_64", {}},
       "更新清单无效: 没有适用于 linux-x86_64 的更新",
       "没有适用于 linux-x86_64 的更新"},
      {{Errc::manifest_version_invalid, "latest", {}},
       "更新清单无效: version 不是有效的版本号: latest",
       "version 不是有效的版本号: latest"},
      {{Errc::no_public_key, {}, {}},
       "未配置更新公钥，无法安装更新",
       "未配置更新公钥，无法安装更新"},
      {{Errc::public_key_invalid, {}, {}}, "更新公钥无效", "更新公钥无效"},
      {{Errc::signature_not_base64, {}, {}},
       "更新签名无效: 签名不是有效的 base64 文本",
       "签名不是有效的 base64 文本"},
      {{Errc::signature_malformed, {}, {}}, "更新签名无效: 签名文件格式错误", "签名文件格式错误"},
      {{Errc::signature_algorithm_unsupported, {}, {}},
       "更新签名无效: 不支持的签名算法",
       "不支持的签名算法"},
      {{Errc::signature_library_failed, {}, {}},
       "更新签名无效: 无法初始化签名库",
       "无法初始化签名库"},
      {{Errc::signature_key_mismatch, "0807060504030201", "0102030405060708"},
       "更新签名无效: 签名密钥 0807060504030201 与内置公钥 0102030405060708 不符",
       "签名密钥 0807060504030201 与内置公钥 0102030405060708 不符"},
      {{Errc::download_unreadable, {}, "Input/output error"},
       "更新签名无效: 无法读取下载的文件: Input/output error",
       "无法读取下载的文件: Input/output error"},
      {{Errc::signature_invalid, {}, {}}, "更新签名无效: 文件签名校验失败", "文件签名校验失败"},
      {{Errc::trusted_comment_invalid, {}, {}},
       "更新签名无效: 可信注释签名校验失败",
       "可信注释签名校验失败"},
      {{Errc::signed_version_missing, "0.1.6", {}},
       "更新签名无效: 签名没有注明版本（应为 0.1.6）",
       "签名没有注明版本（应为 0.1.6）"},
      {{Errc::signed_version_mismatch, "0.1.4", "0.2.0"},
       "更新签名无效: 签名的版本 0.1.4 与更新版本 0.2.0 不符",
       "签名的版本 0.1.4 与更新版本 0.2.0 不符"},
      {{Errc::download_failed, "http.transfer_failed", "Could not resolve host: dl.test"},
       "下载更新失败: Could not resolve host: dl.test",
       "Could not resolve host: dl.test"},
      {{Errc::download_failed, "http.timed_out", "3600"},
       "下载更新超时（超过 60 分钟）",
       "超时（超过 60 分钟）"},
      {{Errc::download_failed, "http.stalled", "60"},
       "下载更新停滞：60 秒没有收到数据",
       "停滞：60 秒没有收到数据"},
      {{Errc::download_failed, "http.too_large", "1073741824"},
       "下载更新失败: 文件超过 1073741824 字节的上限",
       "文件超过 1073741824 字节的上限"},
      {{Errc::download_status, {}, "404"},
       "下载更新失败: 服务器返回 HTTP 404",
       "服务器返回 HTTP 404"},
      {{Errc::download_empty, {}, {}}, "下载更新失败: 文件为空", "文件为空"},
      {{Errc::download_unwritable, "/opt/o/.ostrel-1", "No space left on device"},
       "下载更新失败: 无法写入 /opt/o/.ostrel-1: No space left on device",
       "无法写入 /opt/o/.ostrel-1: No space left on device"},
      {{Errc::installed_by_package, "0.1.7", {}},
       "此版本由系统软件包安装，请使用软件包管理器更新到 0.1.7",
       "此版本由系统软件包安装，请使用软件包管理器更新到 0.1.7"},
      {{Errc::translocated, {}, {}}, "安装更新失败: " + moved, moved},
      {{Errc::not_in_app_bundle, "/usr/local/bin/ostrel", {}},
       "安装更新失败: 程序不在 .app 应用程序包中: /usr/local/bin/ostrel",
       "程序不在 .app 应用程序包中: /usr/local/bin/ostrel"},
      {{Errc::program_not_found, {}, {}},
       "安装更新失败: 找不到正在运行的程序",
       "找不到正在运行的程序"},
      {{Errc::install_target_missing, "/opt/ostrel", "No such file or directory"},
       "安装更新失败: 无法找到 /opt/ostrel: No such file or directory",
       "无法找到 /opt/ostrel: No such file or directory"},
      {{Errc::install_unwritable, "/opt", "Permission denied"},
       "安装更新失败: 无法写入 /opt: Permission denied",
       "无法写入 /opt: Permission denied"},
      {{Errc::install_replace_failed, "/opt/ostrel", "Permission denied"},
       "安装更新失败: 无法替换 /opt/ostrel: Permission denied",
       "无法替换 /opt/ostrel: Permission denied"},
      {{Errc::install_restore_failed, "/A/Ostrel.app",
        "Permission denied\nBusy\n/A/.ostrel-update-x/previous.app"},
       "安装更新失败: 无法替换 /A/Ostrel.app: Permission denied；也无法放回原来的程序 "
       "(Busy)，它保存在 "
       "/A/.ostrel-update-x/previous.app",
       "无法替换 /A/Ostrel.app: Permission denied；也无法放回原来的程序 (Busy)，它保存在 "
       "/A/.ostrel-update-x/previous.app"},
      {{Errc::install_cancelled, {}, {}}, "安装更新失败: 已取消", "已取消"},
      {{Errc::unpack_failed, {}, {}}, "安装更新失败: 无法解压更新包", "无法解压更新包"},
      {{Errc::archive_several_bundles, {}, {}},
       "安装更新失败: 更新包中有多个 .app 应用程序包",
       "更新包中有多个 .app 应用程序包"},
      {{Errc::archive_no_bundle, {}, {}},
       "安装更新失败: 更新包中没有 .app 应用程序包",
       "更新包中没有 .app 应用程序包"},
      {{Errc::bundle_no_info_plist, {}, {}},
       "安装更新失败: 更新包中的应用程序包没有可读的 Info.plist",
       "更新包中的应用程序包没有可读的 Info.plist"},
      {{Errc::bundle_wrong_identifier, "com.ostrel.desktop", "com.example.other"},
       "安装更新失败: 更新包中的应用程序包不是 com.ostrel.desktop (com.example.other)",
       "更新包中的应用程序包不是 com.ostrel.desktop (com.example.other)"},
      {{Errc::bundle_wrong_identifier, "com.ostrel.desktop", {}},
       "安装更新失败: 更新包中的应用程序包不是 com.ostrel.desktop ()",
       "更新包中的应用程序包不是 com.ostrel.desktop ()"},
      {{Errc::bundle_no_identifier, "com.ostrel.desktop", {}},
       "安装更新失败: 更新包中的应用程序包不是 com.ostrel.desktop (没有标识)",
       "更新包中的应用程序包不是 com.ostrel.desktop (没有标识)"},
      {{Errc::bundle_no_executable_name, {}, {}},
       "安装更新失败: 更新包中的应用程序包没有指明可执行文件",
       "更新包中的应用程序包没有指明可执行文件"},
      {{Errc::bundle_executable_missing, "Ostrel", {}},
       "安装更新失败: 更新包中的应用程序包缺少可执行文件 Ostrel",
       "更新包中的应用程序包缺少可执行文件 Ostrel"},
      {{Errc::bundle_wrong_arch, "aarch64", {}},
       "安装更新失败: 更新包中的应用程序包不能在 aarch64 处理器上运行",
       "更新包中的应用程序包不能在 aarch64 处理器上运行"},
      {{Errc::bundle_signature_unchecked, {}, "No such file or directory"},
       "安装更新失败: 无法检查签名: No such file or directory",
       "无法检查签名: No such file or directory"},
      {{Errc::bundle_signature_invalid, {}, "a sealed resource is missing"},
       "安装更新失败: 更新包中的应用程序包签名无效: a sealed resource is missing",
       "更新包中的应用程序包签名无效: a sealed resource is missing"},
      {{Errc::update_not_found, "77", {}}, "找不到更新对象 77", "找不到更新对象 77"},
      {{Errc::install_in_progress, {}, {}}, "更新正在安装中", "更新正在安装中"},
      {{Errc::bundle_signature_unsupported, "Ostrel.app", {}},
       "安装更新失败: 此系统无法检查 Ostrel.app 的签名",
       "此系统无法检查 Ostrel.app 的签名"},
  };
  // A set, so codes with several rows, such as check_failed with its three, count once in the size
  // comparison at the end.
  std::set<Errc> covered;
  // Failures print the error itself, which tells rows of the same code apart.
  for (const auto& row : rows) {
    EXPECT_EQ(message(row.error), row.text) << row.error;
    EXPECT_EQ(message_detail(row.error), row.detail) << row.error;
    // Recorded even when the comparisons above fail, so a wrong text is not reported a second time
    // as a missing row.
    covered.insert(row.error.code);
  }
  // Every code has a row and a wire name of its own.
  std::set<std::string_view> names;
  // Steps through the numeric values, which works only while the enumerators between these two
  // ends are contiguous. A code added after bundle_signature_unsupported is not visited until this
  // bound is moved to it; one added in between is visited at once and needs a row above.
  for (auto code = Errc::api_base_empty; code <= Errc::bundle_signature_unsupported;
       code = static_cast<Errc>(static_cast<int>(code) + 1)) {
    // Fails for a code without a row and names it, so the message tells which row to add.
    EXPECT_TRUE(covered.contains(code)) << wire_name(code);
    // The prefix is shared by the wire names of all codes visited here.
    EXPECT_TRUE(wire_name(code).starts_with("update.")) << wire_name(code);
    // The set holds views, not copies, so the characters behind a wire name have to outlive this
    // loop.
    names.insert(wire_name(code));
  }
  // Two codes sharing a wire name would make names smaller than covered. A row whose code lies
  // outside the walked range would make covered the larger one, so this also catches a bound left
  // behind when a code is appended.
  EXPECT_EQ(names.size(), covered.size());
  // One name is spelled out in full: the loop would accept any distinct names with the right
  // prefix, even if they were swapped between codes.
  EXPECT_EQ(wire_name(Errc::signature_invalid), "update.signature_invalid");
}

}  // namespace
}  // namespace ostrel::update
