/*
 * Destroys the web views after a quiet period. Hiding a window, a page going idle or a call to
 * settle() starts a timer through arm(); when it fires, check() gathers the facts anew and
 * next_release_step() decides whether to release, arm again or stop. The shared State carries the
 * busy labels and a generation number that makes older timers void.
 */
#include "shell/window_release.h"

#include <algorithm>
#include <cstdint>

#include "commands/arguments.h"
#include "product/product.h"
#include "shell/app_config.h"
#include "surface/names.h"

namespace ostrel::shell {

std::chrono::milliseconds release_after() {
  return product::dev_wait("OSTREL_DEV_RELEASE_AFTER_MS", kReleaseAfter);
}

// The order matters: a visible window or a busy page ends in wait, because hiding or going idle
// arms a new timer by itself. Nothing here announces the end of a call, so a pending one has to be
// polled.
ReleaseStep next_release_step(const ReleaseFacts& facts) {
  if (facts.window_visible || facts.page_busy)
    return ReleaseStep::wait;
  if (facts.unanswered_calls > 0)
    return ReleaseStep::check_again;
  return ReleaseStep::release;
}

struct WindowRelease::State {
  Platform& platform;
  std::function<int()> unanswered_calls;
  std::chrono::milliseconds settle;
  std::set<std::string, std::less<>> busy;
  // Only the settle time started last may release: an earlier timer finds it moved on.
  std::uint64_t generation = 0;
};

namespace {

void arm(const std::shared_ptr<WindowRelease::State>& state);

void check(WindowRelease::State& state, const std::shared_ptr<WindowRelease::State>& shared) {
  const bool visible = std::ranges::any_of(
      kWindows, [&](const WindowConfig& w) { return state.platform.is_window_visible(w.label); });
  const ReleaseFacts facts{.window_visible = visible,
                           .page_busy = !state.busy.empty(),
                           .unanswered_calls = state.unanswered_calls()};
  switch (next_release_step(facts)) {
    case ReleaseStep::release:
      for (const auto& w : kWindows)
        state.platform.release_window(w.label);
      break;
    case ReleaseStep::check_again:
      arm(shared);
      break;
    case ReleaseStep::wait:
      break;
  }
}

void arm(const std::shared_ptr<WindowRelease::State>& state) {
  // Raising the number voids the timers already running: one started as 4 finds 5 when it fires
  // and does nothing.
  const std::uint64_t generation = ++state->generation;
  // The weak pointer lets a pending timer outlive the WindowRelease without keeping its State
  // alive or touching it afterwards.
  state->platform.run_later(state->settle, [weak = std::weak_ptr(state), generation] {
    auto alive = weak.lock();
    if (alive && alive->generation == generation)
      check(*alive, alive);
  });
}

}  // namespace

WindowRelease::WindowRelease(Platform& platform, std::function<int()> unanswered_calls,
                             std::chrono::milliseconds settle)
    : state_(std::make_shared<State>(platform, std::move(unanswered_calls), settle)) {}

void WindowRelease::settle() {
  arm(state_);
}

void WindowRelease::on_visibility_changed(std::string_view, bool visible) {
  if (visible)
    ++state_->generation;  // shown: whatever was settling is over
  else
    arm(state_);
}

void WindowRelease::set_busy(std::string_view label, bool busy) {
  if (busy) {
    // Busy reports are not counted: two of them are ended by a single idle one. A running timer is
    // left alone, since check() will see the label.
    state_->busy.emplace(label);
    return;
  }
  // Only a page that was busy starts the settle time again, so repeated idle reports do not put
  // the release off.
  if (auto it = state_->busy.find(label); it != state_->busy.end()) {
    state_->busy.erase(it);
    arm(state_);
  }
}

void add_release_commands(commands::CommandSet& set, WindowRelease& release) {
  set.add(std::string(surface::kAppSetBusy), commands::CommandMode::main_loop,
          [&release](const commands::Arguments& args,
                     const commands::CallContext& ctx) -> commands::CommandResult {
            auto busy = commands::bool_argument(args, surface::kAppSetBusy, "busy");
            if (!busy)
              return std::unexpected(busy.error());
            release.set_busy(ctx.window_label, *busy);
            return nullptr;
          });
}

}  // namespace ostrel::shell
