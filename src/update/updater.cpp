#include "update/updater.h"

#include "update/endpoint.h"
#include "update/http_fetch.h"
#include "update/installer.h"
#include "update/minisign.h"

namespace ostrel::update {

namespace {

constexpr std::size_t kMaxManifestBytes = 1 << 20;
constexpr std::size_t kMaxDownloadBytes = std::size_t{1} << 30;

std::string user_agent(const UpdaterConfig& config) {
  return "ostrel/" + config.current_version;
}

}  // namespace

std::expected<Updater, std::string> Updater::create(UpdaterConfig config, std::string endpoint) {
  if (auto allowed = check_transport(endpoint, "更新端点"); !allowed) {
    return std::unexpected(allowed.error());
  }
  config.endpoint = std::move(endpoint);
  return Updater(std::move(config));
}

std::expected<std::optional<Update>, std::string> Updater::check(
    const std::atomic<bool>* cancel) const {
  auto current = parse_version(config_.current_version);
  if (!current)
    return std::unexpected("当前版本号无效: " + config_.current_version);

  FetchOptions options;
  options.max_bytes = kMaxManifestBytes;
  options.timeout_seconds = 60;
  options.user_agent = user_agent(config_);
  options.cancel = cancel;
  auto url =
      fill_placeholders(config_.endpoint, config_.target, config_.arch, config_.current_version);
  auto response = http_get(url, options);
  if (!response)
    return std::unexpected("检查更新失败: " + response.error());

  auto release = read_feed_answer(response->status, response->body,
                                  config_.target + "-" + config_.arch, *current);
  if (!release)
    return std::unexpected(release.error());
  if (!*release)
    return std::nullopt;
  return Update(config_, std::move(**release));
}

Update::Update(UpdaterConfig config, Release release)
    : config_(std::move(config)), release_(std::move(release)) {}

std::expected<void, std::string> Update::download_and_install(
    const std::filesystem::path& executable, const std::string& appimage,
    const ProgressFn& progress, const std::atomic<bool>* cancel) const {
  // Everything that can be refused before the download is refused first.
  if (config_.public_key.empty())
    return std::unexpected("未配置更新公钥，无法安装更新");
  auto key = parse_public_key(config_.public_key);
  if (!key)
    return std::unexpected(key.error());
  auto signature = parse_signature(release_.signature);
  if (!signature)
    return std::unexpected(signature.error());
  if (auto allowed = check_transport(release_.url, "下载地址"); !allowed) {
    return std::unexpected(allowed.error());
  }
  auto location = install_location(config_.target, executable, appimage);
  if (!location)
    return std::unexpected(location.error());

  FetchOptions options;
  options.max_bytes = kMaxDownloadBytes;
  options.user_agent = user_agent(config_);
  options.progress = progress;
  options.cancel = cancel;
  auto download = http_get(release_.url, options);
  if (!download)
    return std::unexpected("下载更新失败: " + download.error());
  if (download->status != 200) {
    return std::unexpected("下载更新失败: 服务器返回 HTTP " + std::to_string(download->status));
  }
  if (download->body.empty())
    return std::unexpected("下载更新失败: 文件为空");

  std::span<const unsigned char> content(
      reinterpret_cast<const unsigned char*>(download->body.data()), download->body.size());
  auto comment = verify(*key, *signature, content);
  if (!comment)
    return std::unexpected(comment.error());
  // A validly signed file of another release must not pass for this one.
  if (auto signed_version = trusted_comment_field(*comment, "version"); !signed_version.empty()) {
    auto parsed = parse_version(signed_version);
    if (!parsed || parsed->text() != release_.version.text()) {
      return std::unexpected("更新签名无效: 签名的版本 " + signed_version + " 与更新版本 " +
                             release_.version.text() + " 不符");
    }
  }

  if (config_.target == "darwin")
    return replace_app_bundle(*location, content);
  return replace_file(*location, content);
}

}  // namespace ostrel::update
