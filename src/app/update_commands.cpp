/*
 * Two background commands work as a pair, joined by a resource id. check() asks the feed for an
 * update and files what it finds in resources_ under the calling window's label;
 * download_and_install() looks it up by label and id, installs it and then drops it from the
 * table. installing_, guarded by mutex_, holds the installs now running, and updater failures
 * become rejections through rejected().
 */
#include "app/update_commands.h"

#include "commands/arguments.h"
#include "surface/names.h"
#include "update/endpoint.h"
#include "update/messages.h"
#include "update/running_program.h"
#include "update/updater.h"

namespace ostrel::app {

using commands::CallContext;
using commands::CommandResult;

namespace {

// Where an update failure leaves the program: its text from the catalogue, beside its code.
std::unexpected<commands::Rejection> rejected(const update::Error& error) {
  return std::unexpected(commands::Rejection(std::string(update::wire_name(error.code)),
                                             update::message(error),
                                             update::message_detail(error)));
}

}  // namespace

UpdateCommands::UpdateCommands(update::UpdaterConfig config, std::filesystem::path executable)
    : config_(std::move(config)), executable_(std::move(executable)) {}

void UpdateCommands::add_to(commands::CommandSet& set) {
  set.add(
      std::string(surface::kCheckDesktopUpdate), commands::CommandMode::background,
      [this](const commands::Arguments& args, const CallContext& ctx) { return check(args, ctx); });
  set.add(std::string(surface::kDownloadAndInstallUpdate), commands::CommandMode::background,
          [this](const commands::Arguments& args, const CallContext& ctx) {
            return download_and_install(args, ctx);
          });
}

CommandResult UpdateCommands::check(const commands::Arguments& args, const CallContext& ctx) {
  auto api_base = commands::string_argument(args, surface::kCheckDesktopUpdate, "apiBase");
  if (!api_base)
    return std::unexpected(api_base.error());
  auto endpoint = update::feed_endpoint(*api_base);
  if (!endpoint)
    return rejected(endpoint.error());
  auto updater = update::Updater::create(config_, *endpoint);
  if (!updater)
    return rejected(updater.error());
  auto found = updater->check(ctx.cancelled);
  if (!found)
    return rejected(found.error());
  // The check has two layers: an error was handled above, and an empty result here means it
  // succeeded without finding an update.
  if (!*found)
    return nullptr;

  // The table gets a share of its own, and the local one keeps the `release` reference valid while
  // the record is built.
  auto shared = std::make_shared<const update::Update>(std::move(**found));
  const update::Release& release = shared->release();
  // The interface's handle reads the members in this order; the manifest goes out
  // with its members in the order the feed sent them.
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  // Filed under the caller's window label, which the install command passes again together with
  // this id.
  record["rid"] = resources_.add(ctx.window_label, shared);
  record["currentVersion"] = shared->current_version();
  record["version"] = release.version.text();
  // Sent as null so that the record has the same members every time.
  record["date"] = nullptr;
  record["body"] = release.notes ? nlohmann::ordered_json(*release.notes) : nullptr;
  record["rawJson"] = release.raw;
  return record;
}

CommandResult UpdateCommands::download_and_install(const commands::Arguments& args,
                                                   const CallContext& ctx) {
  auto rid = commands::u32_argument(args, surface::kDownloadAndInstallUpdate, "rid");
  if (!rid)
    return std::unexpected(rid.error());
  const std::string& window = ctx.window_label;
  auto found = resources_.find(window, *rid);
  if (!found)
    return rejected({update::Errc::update_not_found, std::to_string(*rid), {}});
  {
    std::lock_guard lock(mutex_);
    // emplace reports false when the pair is already there: while main installs rid 3, a second
    // call from main for rid 3 is rejected, but rid 4 may start. The lock ends with this block, so
    // it is not held during the download.
    if (!installing_.emplace(window, *rid).second)
      return rejected({update::Errc::install_in_progress, {}, {}});
  }

  auto progress = [&ctx](std::uint64_t downloaded, std::optional<std::uint64_t> total) {
    ctx.emit_to_caller(surface::kUpdateProgressEvent,
                       {{"downloaded", downloaded},
                        {"total", total ? nlohmann::json(*total) : nlohmann::json(nullptr)}});
  };
  auto installed =
      found->download_and_install(update::running_program(executable_), progress, ctx.cancelled);
  {
    std::lock_guard lock(mutex_);
    // Erased before the result is looked at, so a failed install does not block the next try with
    // the same id.
    installing_.erase({window, *rid});
  }
  if (!installed)
    return rejected(installed.error());
  // Reached only on success; after a failure the update stays in the table for another attempt
  // with its id.
  resources_.remove(window, *rid);
  return nullptr;
}

}  // namespace ostrel::app
