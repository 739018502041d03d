#include "update/updater.h"

#include "http/http_fetch.h"
#include "update/endpoint.h"
#include "update/installer.h"
#include "update/minisign.h"
#include "update/staged_file.h"

namespace ostrel::update {

namespace {

constexpr std::uint64_t kMaxManifestBytes = 1 << 20;
constexpr std::uint64_t kMaxDownloadBytes = std::uint64_t{1} << 30;
constexpr std::chrono::seconds kCheckDeadline{60};

std::string user_agent(const UpdaterConfig& config) {
  return "ostrel/" + config.current_version;
}

// A validly signed file of another release must not pass for this one: an older
// release offered again as a newer version would be a downgrade. Releases name
// their version in the signature's trusted comment.
std::expected<void, Error> check_signed_version(const std::string& comment,
                                                const Version& offered) {
  auto signed_version = trusted_comment_field(comment, "version");
  if (signed_version.empty())
    return std::unexpected(Error{Errc::signed_version_missing, offered.text(), {}});
  auto parsed = parse_version(signed_version);
  if (!parsed || parsed->text() != offered.text())
    return std::unexpected(Error{Errc::signed_version_mismatch, signed_version, offered.text()});
  return {};
}

std::unexpected<Error> failure(Errc code, std::string subject = {}, std::string detail = {}) {
  return std::unexpected(Error{code, std::move(subject), std::move(detail)});
}

// A failed request as the update's `code`: the HTTP failure's wire name and detail, which the
// catalogue turns back into its words.
std::unexpected<Error> transfer_failure(Errc code, const http::Error& failed) {
  return failure(code, std::string(http::wire_name(failed.code)), failed.detail);
}

}  // namespace

std::expected<Updater, Error> Updater::create(UpdaterConfig config, std::string endpoint) {
  if (auto allowed = check_transport(endpoint, Address::endpoint); !allowed)
    return std::unexpected(allowed.error());
  config.endpoint = std::move(endpoint);
  return Updater(std::move(config));
}

std::expected<std::optional<Update>, Error> Updater::check(const std::atomic<bool>* cancel) const {
  auto current = parse_version(config_.current_version);
  if (!current)
    return failure(Errc::current_version_invalid, config_.current_version);

  http::FetchOptions options;
  options.max_bytes = kMaxManifestBytes;
  options.deadline = kCheckDeadline;
  options.stall_limit = config_.stall_limit;
  options.user_agent = user_agent(config_);
  options.cancel = cancel;
  auto url =
      fill_placeholders(config_.endpoint, config_.target, config_.arch, config_.current_version);
  auto response = http::http_get(url, options);
  if (!response)
    return transfer_failure(Errc::check_failed, response.error());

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

std::expected<void, Error> Update::download_and_install(const RunningProgram& program,
                                                        const ProgressFn& progress,
                                                        const std::atomic<bool>* cancel) const {
  // Everything that can be refused before the download is refused first.
  if (config_.public_key.empty())
    return failure(Errc::no_public_key);
  auto key = parse_public_key(config_.public_key);
  if (!key)
    return std::unexpected(key.error());
  auto signature = parse_signature(release_.signature);
  if (!signature)
    return std::unexpected(signature.error());
  if (auto allowed = check_transport(release_.url, Address::download); !allowed)
    return std::unexpected(allowed.error());
  auto location = install_location(config_.target, program);
  if (!location)
    return std::unexpected(location.error());
  const bool bundle = config_.target == "darwin";
  // A file is replaced where its links lead; a bundle is swapped in its folder.
  std::filesystem::path target = *location;
  if (!bundle) {
    std::error_code ec;
    target = std::filesystem::canonical(*location, ec);
    if (ec)
      return failure(Errc::install_target_missing, location->string(), ec.message());
  }
  // Such a copy is updated by the package manager; downloading would only end in a
  // permission error.
  if (!bundle && installed_by_system(program, target))
    return failure(Errc::installed_by_package, release_.version.text());
  auto staged = StagedFile::create(target);
  if (!staged)
    return std::unexpected(staged.error());

  http::FetchOptions options;
  options.max_bytes = kMaxDownloadBytes;
  options.deadline = config_.download_deadline;
  options.stall_limit = config_.stall_limit;
  options.user_agent = user_agent(config_);
  options.progress = progress;
  options.cancel = cancel;
  // A write that fails stops the transfer; its own failure is what the install reports.
  std::optional<Error> unwritten;
  auto status =
      http::http_fetch(release_.url, options, [&staged, &unwritten](std::string_view piece) {
        auto appended = staged->append(piece);
        if (!appended)
          unwritten = std::move(appended.error());
        return appended.has_value();
      });
  if (unwritten)
    return std::unexpected(std::move(*unwritten));
  if (!status)
    return transfer_failure(Errc::download_failed, status.error());
  if (*status != 200)
    return failure(Errc::download_status, {}, std::to_string(*status));
  if (staged->size() == 0)
    return failure(Errc::download_empty);

  auto comment = verify_file(*key, *signature, staged->fd());
  if (!comment)
    return std::unexpected(comment.error());
  if (auto version = check_signed_version(*comment, release_.version); !version)
    return std::unexpected(version.error());

  if (bundle)
    return replace_app_bundle(target, staged->path(),
                              {.identifier = config_.bundle_identifier,
                               .arch = config_.arch,
                               .verify_signature = config_.verify_signature},
                              cancel);
  return staged->replace();
}

}  // namespace ostrel::update
