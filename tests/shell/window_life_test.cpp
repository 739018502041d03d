/*
 * Checks WindowLives, which tracks by window label whether a document is loaded, which show
 * request waits for it and which events are kept for it. The calls follow a window's life:
 * loading, then loaded or failed, with shows, hides and events in between, and released at the
 * end. It gives no orders itself; it returns the show to carry out now, or S::none, and the caller
 * acts on it. The first test runs scripted steps through it, the others call it directly.
 */
#include "shell/window_life.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel::shell {
namespace {

using S = ShowRequest;

// One step of a window's life and what the backend is told to do after it.
struct Step {
  // built and crash both lead to loading(): a new window and one whose web process died are alike
  // in having no document yet.
  enum Kind { built, show_hidden, show_on_screen, hide, load, fail, crash, release } kind;
  S asked = S::none;    // for the shows
  // Checked after each step, so a row that leaves it out expects that nothing is ordered.
  S ordered = S::none;  // the order to carry out now (shows, load, fail)
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

TEST(WindowLives, OrdersAWindowInOnlyOnceItsDocumentIsDrawn) {
  // In the second row focus is asked first and inactive after it; the load still orders focus, so
  // a weaker request does not replace a stronger one. In the crash rows the same loss of the
  // document gives two results: a window on screen is ordered in at once, a hidden one waits for
  // the next load.
  const std::vector<Case> cases{
      {"a show while loading waits for the document",
       {{Step::built}, {Step::show_hidden, S::front, S::none}, {Step::load, S::none, S::front}}},
      {"the strongest show asked while loading counts",
       {{Step::built},
        {Step::show_hidden, S::focus},
        {Step::show_hidden, S::inactive},
        {Step::load, S::none, S::focus}}},
      {"a hide forgets the show that waited",
       {{Step::built},
        {Step::show_hidden, S::front},
        {Step::hide},
        {Step::load, S::none, S::none}}},
      {"a loaded document is ordered in at once",
       {{Step::built}, {Step::load}, {Step::show_hidden, S::focus, S::focus}}},
      {"a window on screen while its document reloads is ordered in at once",
       {{Step::built}, {Step::load}, {Step::crash}, {Step::show_on_screen, S::focus, S::focus}}},
      {"a hidden window whose web process died waits for the reload",
       {{Step::built},
        {Step::load},
        {Step::crash},
        {Step::show_hidden, S::front, S::none},
        {Step::load, S::none, S::front}}},
      {"a failed load still shows the window asked for",
       {{Step::built}, {Step::show_hidden, S::inactive}, {Step::fail, S::none, S::inactive}}},
      {"released and built again, a show waits for the new document",
       {{Step::built},
        {Step::load},
        {Step::release},
        {Step::built},
        {Step::show_hidden, S::front, S::none},
        {Step::load, S::none, S::front}}},
  };
  for (const auto& c : cases) {
    // A new object for each case, so no waiting show or loaded document carries over from the row
    // before.
    WindowLives lives;
    for (const auto& step : c.steps) {
      // Steps that return no order leave this at none, which is what their rows expect.
      S ordered = S::none;
      switch (step.kind) {
        case Step::built:
        case Step::crash:
          lives.loading("main");
          break;
        case Step::show_hidden:
        case Step::show_on_screen:
          ordered = lives.show("main", step.asked, step.kind == Step::show_on_screen);
          break;
        case Step::hide:
          lives.hidden("main");
          break;
        case Step::load:
          ordered = lives.loaded("main").show;
          break;
        case Step::fail:
          ordered = lives.failed("main");
          break;
        case Step::release:
          lives.released("main");
          break;
      }
      // The step's index comes from its address, which works because the loop variable refers to
      // the element inside the vector and is not a copy.
      EXPECT_EQ(ordered, step.ordered) << c.name << ", step " << (&step - c.steps.data());
    }
  }
}

TEST(WindowLives, KeepsEventsForAWindowWithoutADocumentAndHandsThemOverOnce) {
  WindowLives lives;
  // Never built yet: a tray action's result waits; a live event is dropped.
  EXPECT_FALSE(lives.deliver_now("tray-panel", "tray-usage-refresh", nullptr));
  // A focus event tells only of the moment, so it is not kept: the load below hands over two
  // events, not three.
  EXPECT_FALSE(lives.deliver_now("tray-panel", "window://focus", nullptr));
  lives.loading("tray-panel");
  EXPECT_FALSE(lives.deliver_now("tray-panel", "codex-config-cleared", nullptr));
  const auto loaded = lives.loaded("tray-panel");
  // Both kept events arrive in the order they were sent, the one from before the window was built
  // included.
  ASSERT_EQ(loaded.kept.size(), 2U);
  EXPECT_EQ(loaded.kept[0].event, "tray-usage-refresh");
  EXPECT_EQ(loaded.kept[1].event, "codex-config-cleared");
  // With the document loaded, even a live event can be delivered at once.
  EXPECT_TRUE(lives.deliver_now("tray-panel", "window://focus", nullptr));

  // A failed load keeps waiting for a document; a window we do not have hears nothing.
  lives.loading("main");
  EXPECT_FALSE(lives.deliver_now("main", "codex-config-error", "x"));
  (void)lives.failed("main");
  EXPECT_FALSE(lives.has_document("main"));
  // The event outlived the failed load and is handed over by the next one that succeeds.
  EXPECT_EQ(lives.loaded("main").kept.size(), 1U);
  EXPECT_FALSE(lives.deliver_now("other", "codex-config-error", "x"));
  // An unknown label keeps nothing. The tray panel above was not built either, yet its events were
  // kept, so it is the label that decides.
  EXPECT_TRUE(lives.loaded("other").kept.empty());
}

TEST(WindowLives, ReleasesOnlyAHiddenWindowThatNobodyWaitsFor) {
  WindowLives lives;
  lives.loading("main");
  EXPECT_FALSE(lives.may_release("main", /*on_screen=*/true, false));
  EXPECT_FALSE(lives.may_release("main", false, /*minimised=*/true));
  // The window has no document yet, so the show is put off, and that pending show blocks the
  // release on the next line.
  EXPECT_EQ(lives.show("main", S::front, false), S::none);
  EXPECT_FALSE(lives.may_release("main", false, false)) << "a show waits for it";
  lives.hidden("main");
  // The hide dropped the waiting show. The document never loaded, which does not stand in the way
  // of a release.
  EXPECT_TRUE(lives.may_release("main", false, false));
  EXPECT_FALSE(lives.may_release("other", false, false));
}

}  // namespace
}  // namespace ostrel::shell
