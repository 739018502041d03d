#include "app/app_commands.h"

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "shell/shell.h"
#include "surface/names.h"

namespace ostrel::app {
namespace {

// The desktop app answers every name the page may send from its one command set.
TEST(AppCommands, AnswersEveryCommandThePageMayCallFromOneSet) {
  shell::testing::FakePlatform platform;
  store::StoreRegistry stores("/nonexistent", [](auto, auto) {});
  shell::WindowRelease release(platform, [] { return 0; });
  shell::KeptViewState kept;
  AppCommands app("/nonexistent/ostrel");
  shell::add_own_commands(app.set(), platform, stores, release, kept);
  for (std::string_view name : surface::kCommands)
    EXPECT_NE(app.set().find(name), nullptr) << name;
}

}  // namespace
}  // namespace ostrel::app
