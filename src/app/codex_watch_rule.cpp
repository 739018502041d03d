#include "app/codex_watch_rule.h"

#include "codex_config/owned_settings.h"

namespace ostrel::app {
namespace {

using codex_config::OurPart;

bool chose_other_provider(const OurPart& home) {
  return home.model_provider && *home.model_provider != codex_config::provider_id;
}

bool intact(const OurPart& home) {
  return home.model_provider && home.provider_table;
}

// Our provider or its selection gone while no other provider was chosen: a whole-file
// rewrite. Not for a cleared or never applied home, nor for a file Codex cannot read either.
bool lost(const OurPart& home) {
  return home.applied && home.config_readable && !chose_other_provider(home) && !intact(home);
}

}  // namespace

WatchAction watch_action(const WatchFacts& facts) {
  const OurPart& home = facts.home;
  if (!home.applied || !home.config_readable)
    return WatchAction::nothing;
  if (chose_other_provider(home))
    return WatchAction::other_provider;
  if (!lost(home))
    return WatchAction::nothing;
  const bool may_repair = facts.repair_on && facts.signed_in && facts.subscribed;
  if (may_repair && !facts.repair_held)
    return WatchAction::repair;
  if (!home.key_in_auth)
    return WatchAction::nothing;
  return may_repair ? WatchAction::warn_rewritten_again : WatchAction::warn_key_left;
}

std::optional<WatchNotice> watch_notice(WatchAction action) {
  // A notification cannot carry the clear itself on every system: a click brings up the
  // main window, whose "清除配置" does the same.
  static constexpr const char* kKeyLeft =
      "Codex 会把 Ostrel 的 API Key 发给它的默认服务商；在菜单中选择「清除 Codex 配置」可将其移除";
  switch (action) {
    case WatchAction::repair:
      return WatchNotice{"Codex 配置已恢复", "Codex 重写了配置，已恢复 Ostrel 接入"};
    case WatchAction::warn_key_left:
      return WatchNotice{"Codex 重写了配置", kKeyLeft};
    case WatchAction::warn_rewritten_again:
      return WatchNotice{"Codex 一再重写配置，已停止自动恢复", kKeyLeft};
    case WatchAction::nothing:
    case WatchAction::other_provider:
      return std::nullopt;
  }
  return std::nullopt;
}

WatchAction WatchMemory::next(WatchFacts facts, std::chrono::steady_clock::time_point now) {
  if (intact(facts.home) || !facts.home.applied)
    held_ = false;
  const bool recent = last_repair_ && now - *last_repair_ < kRepairHold;
  if (recent && lost(facts.home))
    held_ = true;
  facts.repair_held = held_ || recent;
  WatchAction action = watch_action(facts);
  if (action == WatchAction::repair)
    last_repair_ = now;
  if (!is_warning(action)) {
    warned_ = false;
    return action;
  }
  if (warned_)
    return WatchAction::nothing;
  warned_ = true;
  return action;
}

}  // namespace ostrel::app
