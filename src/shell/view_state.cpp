/*
 * Merges the usage syncs reported by pages with the shell's own into one shared record, and keeps
 * a separate view for each window label. keep() checks a report whole before storing any of it,
 * synced() and failed() replace the shared record outright, and for_page() joins both halves for
 * one window. Each path that stores something ends in changed(), which tells the one listener.
 */
#include "shell/view_state.h"

#include "shell/messages.h"
#include "surface/names.h"

namespace ostrel::shell {
namespace {

using json = nlohmann::ordered_json;

bool is_time(const json& value) {
  return value.is_number();
}

// Absent fields read as null here, so only checkedAt is required; a failure that is given needs a
// text reason.
bool is_usage(const json& usage) {
  if (!usage.is_object() || !usage.contains("checkedAt") || !is_time(usage["checkedAt"]))
    return false;
  const json record = usage.value("record", json());
  const json synced = usage.value("syncedAt", json());
  const json failure = usage.value("failure", json());
  return (record.is_null() || record.is_object()) && (synced.is_null() || is_time(synced)) &&
         (failure.is_null() ||
          (failure.is_object() && failure.value("reason", json()).is_string()));
}

// Nothing kept counts as -1, so a first report with checkedAt 0 is still taken.
double checked_at(const json& usage) {
  return usage.is_object() ? usage["checkedAt"].get<double>() : -1;
}

}  // namespace

std::expected<void, Error> KeptViewState::keep(std::string_view label, const json& report) {
  if (!report.is_object())
    return std::unexpected(Error{Code::view_report_invalid, {}, {}});
  // Absent and null mean the same: that half is left as it was, not cleared.
  const bool has_usage = report.contains("usage") && !report["usage"].is_null();
  const bool has_view = report.contains("view") && !report["view"].is_null();
  if (has_usage && !is_usage(report["usage"]))
    return std::unexpected(Error{Code::view_report_invalid, "usage", {}});
  if (has_view && !report["view"].is_object())
    return std::unexpected(Error{Code::view_report_invalid, "view", {}});
  bool change = false;
  // A page may report a sync that ended before one of the shell's own: the later one stands.
  if (has_usage && checked_at(report["usage"]) >= checked_at(usage_) && report["usage"] != usage_) {
    // An equal checkedAt gets here too when the contents differ. A report of 1500 against a kept
    // 2000 is passed over, though its view is still taken.
    usage_ = report["usage"];
    change = true;
  }
  if (has_view && view(label) != report["view"]) {
    views_.insert_or_assign(std::string(label), report["view"]);
    change = true;
  }
  // One call even when both halves changed, and none for a report that repeats what is kept.
  if (change)
    changed();
  return {};
}

void KeptViewState::synced(const json& record, std::int64_t at_ms) {
  usage_ = {{"record", record.is_object() ? record : json()},
            {"syncedAt", at_ms},
            {"checkedAt", at_ms},
            {"failure", nullptr}};
  changed();
}

void KeptViewState::failed(const std::string& reason, std::int64_t at_ms) {
  // With no earlier sync, record and syncedAt come out null and keyRefused false.
  const json last = usage_.is_object() ? usage_ : json::object();
  const json last_failure = last.value("failure", json());
  const bool refused = last_failure.is_object() && last_failure.value("keyRefused", false);
  usage_ = {{"record", last.value("record", json())},
            {"syncedAt", last.value("syncedAt", json())},
            {"checkedAt", at_ms},
            {"failure", {{"reason", reason}, {"keyRefused", refused}}}};
  changed();
}

json KeptViewState::for_page(std::string_view label) const {
  json page = json::object();
  if (!usage_.is_null())
    page["usage"] = usage_;
  if (const json& own = view(label); !own.is_null())
    page["view"] = own;
  return page.empty() ? json() : page;
}

const json& KeptViewState::view(std::string_view label) const {
  // A shared null, so that a reference can be returned for a label without a view.
  static const json none;
  auto it = views_.find(label);
  return it != views_.end() ? it->second : none;
}

void KeptViewState::changed() {
  if (listener_)
    listener_(*this);
}

void add_view_state_commands(commands::CommandSet& set, KeptViewState& kept) {
  // The handler holds a reference, so `kept` has to outlive the command set.
  set.add(std::string(surface::kAppKeepViewState), commands::CommandMode::main_loop,
          [&kept](const commands::Arguments& args,
                  const commands::CallContext& ctx) -> commands::CommandResult {
            if (auto kept_now = kept.keep(ctx.window_label, args); !kept_now)
              return std::unexpected(rejection(kept_now.error()));
            return nullptr;
          });
}

}  // namespace ostrel::shell
