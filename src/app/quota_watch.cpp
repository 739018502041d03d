/*
 * Repeats one cycle on the main loop: check() sets the next timer, reads the signed-in key and
 * starts a fetch on the runner, and the reply comes back through run_on_main to warn(). warn()
 * records the result in the kept view state and, if the decision calls for a notice, asks the
 * platform to show it, with the answer going to shown(). shown() stores the record that the next
 * decision reads. While busy_ is set, check() starts no new fetch.
 */
#include "app/quota_watch.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "account_usage/messages.h"
#include "account_usage/usage_query.h"
#include "product/product.h"
#include "store/pages_store.h"

namespace ostrel::app {
namespace {

// After the windows and the pages' own first requests.
constexpr std::chrono::milliseconds kFirstCheck{5000};

}  // namespace

QuotaWatch::QuotaWatch(shell::Platform& platform, store::StoreRegistry& stores,
                       shell::TaskRunner& runner, shell::KeptViewState& kept, Options options)
    : platform_(platform),
      stores_(stores),
      runner_(runner),
      kept_(kept),
      options_(std::move(options)) {
  // self_ has already been built by its default initializer when the body runs, so schedule() can
  // take a weak share of it.
  schedule(options_.first_check);
}

void QuotaWatch::schedule(std::chrono::milliseconds delay) {
  platform_.run_later(delay, [weak = std::weak_ptr(self_)] {
    if (auto self = weak.lock())
      (*self)->check();
  });
}

void QuotaWatch::check() {
  // Set before the early returns, so a busy or signed-out check still leads to another one.
  schedule(options_.interval);
  if (busy_)
    return;
  auto key = store::signed_in_key(stores_);
  if (!key)
    return;
  // busy_ takes the result of start(), so a start that reports false leaves the next check free to
  // try. The task gets copies of the address and key and reaches the watch only through the weak
  // share.
  busy_ = runner_.start([&platform = platform_, base = options_.api_base, key = *key,
                         weak = std::weak_ptr(self_)](const std::atomic<bool>& cancelled) {
    Usage usage = account_usage::fetch_usage(base, key, &cancelled);
    if (cancelled)
      return;
    platform.run_on_main([weak, key, usage = std::move(usage)] {
      if (auto self = weak.lock())
        (*self)->warn(key, usage);
    });
  });
}

void QuotaWatch::warn(const std::string& key, const Usage& usage) {
  // Cleared before the returns below, so a reply that leads to no notice leaves the next check
  // free.
  busy_ = false;
  // A reply for an account signed out meanwhile belongs to nobody.
  if (store::signed_in_key(stores_) != key)
    return;
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  if (usage)
    kept_.synced(*usage, now);
  else
    kept_.failed(account_usage::message(usage.error()), now);
  // A failed fetch waits for the next check.
  if (!usage)
    return;
  auto store = stores_.store(surface::kPagesStoreFile);
  if (!store)
    return;
  auto decision = account_usage::quota_decision(
      *usage, account_usage::iso_week(std::chrono::system_clock::now()),
      (*store)->get(surface::native_only::kQuotaWarningsStoreKey));
  if (!decision)
    return;
  // Busy until the system answers, which it may do at once.
  busy_ = true;
  // The new record travels with the callback and is not stored yet, so a refused notice leaves the
  // old one in place.
  platform_.show_notification(decision->notice.title, decision->notice.body,
                              [weak = std::weak_ptr(self_),
                               after = decision->after](std::expected<void, shell::Error> outcome) {
                                if (auto self = weak.lock())
                                  (*self)->shown(outcome, after);
                              });
}

void QuotaWatch::shown(const std::expected<void, shell::Error>& outcome,
                       const account_usage::ShownRecord& after) {
  busy_ = false;
  // A notice the system refused is asked for again at the next check.
  if (!outcome)
    return;
  auto store = stores_.store_for_change(surface::kPagesStoreFile);
  if (!store)
    return;
  (*store)->set(surface::native_only::kQuotaWarningsStoreKey, account_usage::shown_json(after));
  stores_.changed(surface::kPagesStoreFile);
}

QuotaWatch::Options quota_watch_options() {
  // Whole-app tests cannot wait half an hour.
  const auto interval =
      product::dev_wait("OSTREL_DEV_QUOTA_CHECK_MS", account_usage::kQuotaCheckInterval);
  // The smaller of the two waits comes first: an interval of 2000 ms also checks first at 2000 ms,
  // while 30 minutes keeps the 5000 ms start.
  return {.api_base = product::api_base(),
          .first_check = std::min(kFirstCheck, interval),
          .interval = interval};
}

}  // namespace ostrel::app
