// The watch's rule: one table of what a look at the Codex home finds and what the watch does
// then, the memory that keeps it from writing twice for one rewrite, and its texts.
#include "app/codex_watch_rule.h"

#include <gtest/gtest.h>

namespace ostrel::app {
namespace {

using namespace std::chrono_literals;
using codex_config::OurPart;
using enum WatchAction;

// Our configuration as an apply leaves it, signed in and subscribed.
OurPart ours() {
  return {.applied = true,
          .api_key = "sk-1",
          .model_provider = "ostrel",
          .provider_table = true,
          .key_in_auth = true};
}

// Codex's rewrite: our provider table and its selection dropped, our key left in auth.json.
OurPart rewritten() {
  OurPart part = ours();
  // No selection at all, which calls for a repair; the name of another provider is the user's
  // choice and is left alone.
  part.model_provider.reset();
  part.provider_table = false;
  return part;
}

// Nothing here stands in the way of a repair, so a row's result can be traced to the fields it
// changes.
WatchFacts allowed(OurPart home) {
  return {.home = std::move(home), .signed_in = true, .subscribed = true, .repair_on = true};
}

// The rows also settle which fact wins when several hold. Another provider named beats a missing
// table, so no repair follows. A repair needs sign-in, plan and switch together; when one is
// lacking, the key left in auth.json decides between a warning and silence.
TEST(CodexWatchRule, Table) {
  struct Case {
    const char* name;
    WatchFacts facts;
    WatchAction expected;
  };
  auto with = [](OurPart part, auto change) {
    change(part);
    return part;
  };
  auto facts_with = [](WatchFacts facts, auto change) {
    change(facts);
    return facts;
  };
  const Case cases[] = {
      {"our part intact (our own write too)", allowed(ours()), nothing},
      {"rewritten, signed in and subscribed", allowed(rewritten()), repair},
      {"only the selection dropped",
       allowed(with(ours(), [](OurPart& p) { p.model_provider.reset(); })), repair},
      {"only the provider table dropped",
       allowed(with(ours(), [](OurPart& p) { p.provider_table = false; })), repair},
      {"rewritten, our key gone from auth.json too",
       allowed(with(rewritten(), [](OurPart& p) { p.key_in_auth = false; })), repair},
      {"the user chose another provider",
       allowed(with(ours(), [](OurPart& p) { p.model_provider = "openai"; })), other_provider},
      {"another provider, our table gone as well",
       allowed(with(rewritten(), [](OurPart& p) { p.model_provider = "openai"; })), other_provider},
      {"cleared: no state applied",
       allowed(with(rewritten(),
                    [](OurPart& p) {
                      // With no state applied there is nothing to put back, and with no key left
                      // there is nothing to warn about.
                      p.applied = false;
                      p.api_key.clear();
                      p.key_in_auth = false;
                    })),
       nothing},
      {"a config.toml that does not parse",
       allowed(with(rewritten(), [](OurPart& p) { p.config_readable = false; })), nothing},
      {"repair switched off: the key left is told",
       facts_with(allowed(rewritten()), [](WatchFacts& f) { f.repair_on = false; }), warn_key_left},
      {"signed out (or with another key)",
       facts_with(allowed(rewritten()), [](WatchFacts& f) { f.signed_in = false; }), warn_key_left},
      {"no plan", facts_with(allowed(rewritten()), [](WatchFacts& f) { f.subscribed = false; }),
       warn_key_left},
      {"no repair allowed and no key left: nothing to tell",
       facts_with(allowed(with(rewritten(), [](OurPart& p) { p.key_in_auth = false; })),
                  [](WatchFacts& f) { f.repair_on = false; }),
       nothing},
      {"rewritten again right after a repair",
       facts_with(allowed(rewritten()), [](WatchFacts& f) { f.repair_held = true; }),
       warn_rewritten_again},
      {"held, with the switch off as well",
       facts_with(allowed(rewritten()),
                  [](WatchFacts& f) {
                    // The switch outranks the hold: repair_held alone gives warn_rewritten_again
                    // in the row above, while both together give the plain warn_key_left.
                    f.repair_held = true;
                    f.repair_on = false;
                  }),
       warn_key_left},
  };
  for (const Case& c : cases)
    EXPECT_EQ(watch_action(c.facts), c.expected) << c.name;
}

// Codex rewrites again after each of our repairs: one write, one warning, then quiet until
// our part is back by another hand.
TEST(CodexWatchRule, MemoryWritesOncePerRewriteAndWarnsOnce) {
  WatchMemory memory;
  // Time is passed in, so minutes go by without waiting, and the hour past the epoch keeps start
  // apart from a default time point.
  const auto start = std::chrono::steady_clock::time_point{} + 1h;
  EXPECT_EQ(memory.next(allowed(rewritten()), start), repair);
  EXPECT_EQ(memory.next(allowed(ours()), start + 1s), nothing);  // our repair's own writes
  // Two seconds after the repair is still inside the hold, and the sight of our part at one second
  // did not lift it; hence a warning and no second write.
  EXPECT_EQ(memory.next(allowed(rewritten()), start + 2s), warn_rewritten_again);
  EXPECT_EQ(memory.next(allowed(rewritten()), start + 3s), nothing);
  // Held past the minute until our part is seen again.
  EXPECT_EQ(memory.next(allowed(rewritten()), start + 5min), nothing);
  // Our part is seen with the hold's time over, so the earlier loss is done with and the rewrite
  // at seven minutes is repaired as a new one.
  EXPECT_EQ(memory.next(allowed(ours()), start + 6min), nothing);  // the user's install
  EXPECT_EQ(memory.next(allowed(rewritten()), start + 7min), repair);
}

// Our part was seen after the repair and the next loss comes one second past kRepairHold, so it
// counts as a fresh rewrite. Time alone is not enough: in the test above the loss went on, and
// five minutes did not end the hold.
TEST(CodexWatchRule, MemoryRepairsAgainAfterTheHoldWhenTheRepairLasted) {
  WatchMemory memory;
  const auto start = std::chrono::steady_clock::time_point{} + 1h;
  EXPECT_EQ(memory.next(allowed(rewritten()), start), repair);
  EXPECT_EQ(memory.next(allowed(ours()), start + 1s), nothing);
  EXPECT_EQ(memory.next(allowed(rewritten()), start + WatchMemory::kRepairHold + 1s), repair);
}

TEST(CodexWatchRule, MemoryWarnsOncePerLossOfOurPart) {
  WatchMemory memory;
  const auto now = std::chrono::steady_clock::time_point{} + 1h;
  WatchFacts off = allowed(rewritten());
  off.repair_on = false;
  EXPECT_EQ(memory.next(off, now), warn_key_left);
  EXPECT_EQ(memory.next(off, now + 1s), nothing);
  WatchFacts other = allowed(ours());
  other.home.model_provider = "openai";
  // Another provider is a different finding and ends the silence, so the loss one second later is
  // told again, although our part was not seen whole in between.
  EXPECT_EQ(memory.next(other, now + 2s), other_provider);
  EXPECT_EQ(memory.next(off, now + 3s), warn_key_left);
}

TEST(CodexWatchRule, Notices) {
  EXPECT_EQ(watch_notice(repair),
            (WatchNotice{"Codex 配置已恢复", "Codex 重写了配置，已恢复 Ostrel 接入"}));
  const std::string key_left =
      "Codex 会把 Ostrel 的 API Key 发给它的默认服务商；在菜单中选择「清除 Codex 配置」可将其移除";
  EXPECT_EQ(watch_notice(warn_key_left), (WatchNotice{"Codex 重写了配置", key_left}));
  EXPECT_EQ(watch_notice(warn_rewritten_again),
            (WatchNotice{"Codex 一再重写配置，已停止自动恢复", key_left}));
  // Neither gives the user a message; a provider of their own choice is respected in silence.
  EXPECT_EQ(watch_notice(nothing), std::nullopt);
  EXPECT_EQ(watch_notice(other_provider), std::nullopt);
}

}  // namespace
}  // namespace ostrel::app
