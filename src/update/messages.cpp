/*
 * Turns an update Error into the Chinese text a user reads. One switch gives each error code a
 * heading that names the kind of failure and a rest that says what went wrong. The two public
 * functions differ only in how much of that pair they return, so a wording is changed in one
 * place. Failed transfers take part of their words from the HTTP catalogue instead of the table
 * here. What an error's subject and detail hold depends on its code.
 */
#include "update/messages.h"

#include <string_view>

#include "http/messages.h"
#include "update/running_program.h"

namespace ostrel::update {

namespace {

// The four headings end in a colon and a blank, because the rest is appended to them with nothing
// in between.
constexpr const char* kInstall = "安装更新失败: ";
constexpr const char* kSignature = "更新签名无效: ";
constexpr const char* kDownload = "下载更新失败: ";
constexpr const char* kManifest = "更新清单无效: ";
// Not a heading but the start of a rest, so it stays in the text when the heading is dropped.
constexpr const char* kBundle = "更新包中的应用程序包";

// A text as its heading and the rest.
struct Parts {
  // Empty when the code has no heading; the rest is then the whole text.
  std::string heading;
  std::string rest;
};

// A failed request (Errc::check_failed, Errc::download_failed): what it was for, then the HTTP
// failure's words, the heading ending where the reason begins ("下载更新失败: ", or "下载更新"
// before "超时（…）").
Parts transfer_parts(const Error& e, std::string_view what) {
  // The subject holds the name of an HTTP failure code here, so it is looked up and not shown.
  const std::optional<http::Code> code = http::code_named(e.subject);
  // Without a known HTTP code there is no reason to add, so the heading takes no colon and the
  // rest stays empty: "下载更新失败".
  if (!code)
    return {std::string(what) + "失败", ""};
  // The joint is what links the action to the reason: "失败: " in the first example above, nothing
  // before "超时". The error's detail is handed on to the HTTP wording.
  http::Wording words = http::wording(http::Error{*code, {}, e.detail});
  return {std::string(what) + std::string(words.joint), std::move(words.reason)};
}

// What is wrong with the manifest's `object`, led by its name ("" for the manifest itself).
std::string in_object(const std::string& object, const std::string& wrong) {
  return object.empty() ? wrong : object + " " + wrong;
}

// The reason follows a colon within the rest, so it is kept when the heading is dropped.
std::string with_reason(const std::string& what, const std::string& reason) {
  return what + ": " + reason;
}

// Errc::install_restore_failed's detail is three lines: the words for the failed replacement,
// for the failure to put the old bundle back, and where the old bundle is kept.
std::string restore_failed(const Error& e) {
  // The pieces below are views into the error's detail and are copied into strings only in the
  // return statement.
  const std::string_view lines = e.detail;
  const std::size_t first = lines.find('\n');
  // Without a first line end there can be no second, and both stay npos. The search starts one
  // past the first, or it would find the same one again.
  const std::size_t second = first == std::string_view::npos ? first : lines.find('\n', first + 1);
  const std::string_view replacing = lines.substr(0, first);
  // For "A\nB\nC", first is 1 and second is 3, so this takes 3 - 1 - 1 = 1 character from position
  // 2: "B". With no second line end the length is huge and substr cuts it at the end of the text.
  const std::string_view restoring =
      first == std::string_view::npos ? "" : lines.substr(first + 1, second - first - 1);
  const std::string_view kept = second == std::string_view::npos ? "" : lines.substr(second + 1);
  return with_reason("无法替换 " + e.subject, std::string(replacing)) + "；也无法放回原来的程序 (" +
         std::string(restoring) + ")，它保存在 " + std::string(kept);
}

// Each case must read subject and detail as the code that raised the error filled them. There is
// no default case, so a compiler that warns about unhandled enumerators can point out a new code
// without a text.
Parts parts(const Error& e) {
  switch (e.code) {
    case Errc::api_base_empty:
      return {"", "api_base 为空"};
    case Errc::endpoint_invalid:
      // The detail is preferred when there is one; otherwise the subject is shown.
      return {"", "更新端点无效: " + (e.detail.empty() ? e.subject : e.detail)};
    case Errc::endpoint_insecure:
      return {"", "更新端点必须使用 https: " + e.subject};
    case Errc::download_url_invalid:
      return {"", "下载地址无效: " + e.subject};
    case Errc::download_url_insecure:
      return {"", "下载地址必须使用 https: " + e.subject};
    case Errc::version_invalid:
      return {"", "不是有效的版本号: " + e.subject};
    case Errc::current_version_invalid:
      return {"", "当前版本号无效: " + e.subject};
    case Errc::check_failed:
      return transfer_parts(e, "检查更新");
    case Errc::feed_status:
      return {"检查更新失败: ", "服务器返回 HTTP " + e.detail};
    case Errc::manifest_not_json:
      return {kManifest, "不是有效的 JSON: " + e.detail};
    case Errc::manifest_not_object:
      return {kManifest, in_object(e.subject, "不是 JSON 对象")};
    case Errc::manifest_member_missing:
      return {kManifest, in_object(e.subject, "缺少 " + e.detail)};
    case Errc::manifest_member_not_text:
      return {kManifest, in_object(e.subject, e.detail + " 不是字符串")};
    case Errc::manifest_member_empty:
      return {kManifest, in_object(e.subject, e.detail + " 为空")};
    case Errc::manifest_no_platform:
      return {kManifest, "没有适用于 " + e.subject + " 的更新"};
    case Errc::manifest_version_invalid:
      return {kManifest, "version 不是有效的版本号: " + e.subject};
    case Errc::no_public_key:
      return {"", "未配置更新公钥，无法安装更新"};
    case Errc::public_key_invalid:
      return {"", "更新公钥无效"};
    case Errc::signature_not_base64:
      return {kSignature, "签名不是有效的 base64 文本"};
    case Errc::signature_malformed:
      return {kSignature, "签名文件格式错误"};
    case Errc::signature_algorithm_unsupported:
      return {kSignature, "不支持的签名算法"};
    case Errc::signature_library_failed:
      return {kSignature, "无法初始化签名库"};
    case Errc::signature_key_mismatch:
      // verify_file passes the signature's key id as the subject and the public key's id as the
      // detail; swapping them would blame the wrong key.
      return {kSignature, "签名密钥 " + e.subject + " 与内置公钥 " + e.detail + " 不符"};
    case Errc::download_unreadable:
      // Raised by verify_file when the file cannot be read or mapped, so the detail is the
      // system's error text, not a verdict on the signature.
      return {kSignature, "无法读取下载的文件: " + e.detail};
    case Errc::signature_invalid:
      return {kSignature, "文件签名校验失败"};
    case Errc::trusted_comment_invalid:
      return {kSignature, "可信注释签名校验失败"};
    case Errc::signed_version_missing:
      // The subject is the version that was expected, while in the mismatch below it is the
      // version that was signed.
      return {kSignature, "签名没有注明版本（应为 " + e.subject + "）"};
    case Errc::signed_version_mismatch:
      return {kSignature, "签名的版本 " + e.subject + " 与更新版本 " + e.detail + " 不符"};
    case Errc::download_failed:
      return transfer_parts(e, "下载更新");
    case Errc::download_status:
      return {kDownload, "服务器返回 HTTP " + e.detail};
    case Errc::download_empty:
      return {kDownload, "文件为空"};
    case Errc::download_unwritable:
      return {kDownload, with_reason("无法写入 " + e.subject, e.detail)};
    case Errc::installed_by_package:
      return {"", "此版本由系统软件包安装，请使用软件包管理器更新到 " + e.subject};
    case Errc::translocated:
      return {kInstall, std::string(kMoveToApplications)};
    case Errc::not_in_app_bundle:
      return {kInstall, "程序不在 .app 应用程序包中: " + e.subject};
    case Errc::program_not_found:
      return {kInstall, "找不到正在运行的程序"};
    case Errc::install_target_missing:
      return {kInstall, with_reason("无法找到 " + e.subject, e.detail)};
    case Errc::install_unwritable:
      return {kInstall, with_reason("无法写入 " + e.subject, e.detail)};
    case Errc::install_replace_failed:
      return {kInstall, with_reason("无法替换 " + e.subject, e.detail)};
    case Errc::install_restore_failed:
      return {kInstall, restore_failed(e)};
    case Errc::install_cancelled:
      return {kInstall, "已取消"};
    case Errc::update_not_found:
      return {"", "找不到更新对象 " + e.subject};
    case Errc::install_in_progress:
      return {"", "更新正在安装中"};
    case Errc::unpack_failed:
      return {kInstall, "无法解压更新包"};
    case Errc::archive_several_bundles:
      return {kInstall, "更新包中有多个 .app 应用程序包"};
    case Errc::archive_no_bundle:
      return {kInstall, "更新包中没有 .app 应用程序包"};
    case Errc::bundle_no_info_plist:
      // kBundle is a plain character pointer, so it must become a std::string before a literal can
      // be added.
      return {kInstall, std::string(kBundle) + "没有可读的 Info.plist"};
    case Errc::bundle_wrong_identifier:
      // The subject is the identifier wanted and the detail the one found; the next case puts
      // "没有标识" in the detail's place.
      return {kInstall, std::string(kBundle) + "不是 " + e.subject + " (" + e.detail + ")"};
    case Errc::bundle_no_identifier:
      return {kInstall, std::string(kBundle) + "不是 " + e.subject + " (没有标识)"};
    case Errc::bundle_no_executable_name:
      return {kInstall, std::string(kBundle) + "没有指明可执行文件"};
    case Errc::bundle_executable_missing:
      return {kInstall, std::string(kBundle) + "缺少可执行文件 " + e.subject};
    case Errc::bundle_wrong_arch:
      return {kInstall, std::string(kBundle) + "不能在 " + e.subject + " 处理器上运行"};
    case Errc::bundle_signature_unchecked:
      return {kInstall, "无法检查签名: " + e.detail};
    case Errc::bundle_signature_invalid:
      return {kInstall, std::string(kBundle) + "签名无效: " + e.detail};
    case Errc::bundle_signature_unsupported:
      return {kInstall, "此系统无法检查 " + e.subject + " 的签名"};
  }
  // Reached by a code that no case handles, which then shows its wire name.
  return {"", std::string(wire_name(e.code))};
}

}  // namespace

// Joins the pair without a separator, since a heading brings its own colon where it needs one.
std::string message(const Error& error) {
  Parts made = parts(error);
  return made.heading + made.rest;
}

std::string message_detail(const Error& error) {
  return parts(error).rest;
}

}  // namespace ostrel::update
