// `ostrel config` run by several processes at once on one Codex home: a seeded mix of
// apply (with one of two keys), install, clear and status. The lock lets each change
// run whole, so every operation succeeds (install may find no state), and a clear at
// the end gives the user's files back. With a lock that cannot be taken, every change
// is refused and the home stays as it was.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>

#include "process_home.h"
#include "support/temp_home.h"

namespace ostrel::codex_config {
namespace {

using testing::Entry;
using testing::Outcome;
using testing::Tree;

// The order matters: run_mix casts a drawn number from 0 to 4 straight to an Action, and name_of
// uses the value as an index. A new action needs a name at the same position, a wider range in
// run_mix and a case in start.
enum class Action { apply_alpha, apply_beta, install, clear, status };

const char* name_of(Action action) {
  constexpr std::array<const char*, 5> names{"apply (alpha)", "apply (beta)", "install", "clear",
                                             "status"};
  return names[static_cast<std::size_t>(action)];
}

struct Done {
  Action action;
  Outcome outcome;
};

constexpr int processes = 4;
constexpr int operations_each = 25;

class Concurrency : public ostrel::testing::TempHome {
 protected:
  // The snapshot is taken after the user's files are written and before any operation runs, so it
  // holds no lock file and nothing that apply adds.
  void SetUp() override {
    ostrel::testing::TempHome::SetUp();
    testing::put_user_home(home);
    user_tree = testing::tree_of(home);
  }

  testing::Child start(Action action) const {
    std::vector<std::string> arguments{OSTREL_BIN, "config"};
    // Stays empty for install, clear and status; OSTREL_API_KEY is still passed to them, with no
    // value.
    std::string key;
    switch (action) {
      case Action::apply_alpha:
      case Action::apply_beta:
        arguments.insert(arguments.end(), {"apply", "--api-base", "https://svc.example"});
        key = action == Action::apply_alpha ? "sk-alpha" : "sk-beta";
        break;
      case Action::install:
        arguments.push_back("install");
        break;
      case Action::clear:
        arguments.push_back("clear");
        break;
      case Action::status:
        arguments.push_back("status");
        break;
    }
    return testing::start_process(arguments,
                                  {{"CODEX_HOME", home.string()}, {"OSTREL_API_KEY", key}}, 120);
  }

  // Runs `processes` sequences of operations side by side, each drawn from `seed`,
  // keeping `processes` running at any moment.
  std::vector<Done> run_mix(unsigned seed) const {
    // All plans are drawn before the first process starts, so a seed fixes what each lane runs and
    // in which order. How the lanes interleave still differs from run to run.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, 4);
    std::array<std::vector<Action>, processes> plans;
    for (auto& plan : plans) {
      for (int i = 0; i < operations_each; ++i)
        plan.push_back(static_cast<Action>(pick(random)));
    }
    // Counts the operations a lane has started, so the one now running is at next[lane] - 1.
    std::array<std::size_t, processes> next{};
    std::array<testing::Child, processes> running;
    for (int lane = 0; lane < processes; ++lane)
      running[lane] = start(plans[lane][next[lane]++]);
    std::vector<Done> done;
    for (int left = processes; left > 0;) {
      int status = 0;
      // Waits for whichever child ends first, which lets a fast lane move on without waiting for a
      // slow one. It would also reap a child started elsewhere, so no other child may be running
      // meanwhile.
      pid_t pid = ::waitpid(-1, &status, 0);
      if (pid < 0) {
        // An interrupted wait has reaped nothing, so it is simply repeated.
        if (errno == EINTR)
          continue;
        ADD_FAILURE() << "waitpid: " << errno;
        // Returns the outcomes gathered so far; the callers' check of the size then stops the
        // test.
        break;
      }
      for (int lane = 0; lane < processes; ++lane) {
        if (running[lane].pid != pid)
          continue;
        // Must come before the next start, which advances next[lane] and overwrites running[lane].
        // Outcomes are therefore in order of completion, not grouped by lane.
        done.push_back(
            {plans[lane][next[lane] - 1], testing::finish_process(running[lane], status)});
        // After a lane's 25th outcome next[lane] is 25, the size of its plan, so the lane retires;
        // the loop ends once all four have.
        if (next[lane] < plans[lane].size())
          running[lane] = start(plans[lane][next[lane]++]);
        else
          --left;
      }
    }
    return done;
  }

  Outcome clear() const {
    return testing::run_process({OSTREL_BIN, "config", "clear"}, {{"CODEX_HOME", home.string()}});
  }

  Tree user_tree;
};

TEST_F(Concurrency, FourProcessesMixingOperationsLeaveTheUsersFilesToClear) {
  const unsigned seed = 20251215;
  std::vector<Done> done = run_mix(seed);
  ASSERT_EQ(done.size(), std::size_t{processes * operations_each});
  int failed = 0;
  for (const Done& item : done) {
    SCOPED_TRACE(std::string(name_of(item.action)) + ": " + testing::describe(item.outcome));
    ASSERT_EQ(item.outcome.signal, 0);
    if (item.outcome.exit_code == 0)
      continue;
    ++failed;
    // Only install may fail, and only where a clear just took the state away.
    EXPECT_EQ(item.action, Action::install);
    EXPECT_EQ(item.outcome.exit_code, 1);
    EXPECT_EQ(item.outcome.err, "尚无 Ostrel 备份状态，请先完成一键授权登录\n");
  }
  std::printf(
      "concurrency: %zu operations by %d processes (seed %u), %d refused for want of a "
      "state\n",
      done.size(), processes, seed, failed);

  Outcome cleared = clear();
  ASSERT_EQ(cleared.exit_code, 0) << testing::describe(cleared);
  Tree expected = user_tree;
  // Clear leaves the empty lock file behind, and the snapshot from SetUp does not have it.
  expected["ostrel.lock"] = Entry{Entry::Kind::file, ""};
  EXPECT_EQ(testing::differences(testing::tree_of(home), expected), "");
}

TEST_F(Concurrency, ALockThatCannotBeTakenRefusesEveryChange) {
  // Gives install and clear a state to work on, so that their refusal below comes from the lock
  // and not from a missing state.
  Outcome applied =
      testing::run_process({OSTREL_BIN, "config", "apply", "--api-base", "https://svc.example"},
                           {{"CODEX_HOME", home.string()}, {"OSTREL_API_KEY", "sk-alpha"}});
  ASSERT_EQ(applied.exit_code, 0) << testing::describe(applied);
  const std::filesystem::path lock = home / "ostrel.lock";
  const std::filesystem::path elsewhere = root / "someone-elses.lock";
  // Lies outside the home, so the comparison of trees cannot cover it; its bytes are checked
  // separately.
  testing::put_file(elsewhere, "theirs");

  struct Shape {
    const char* name;
    void (*make)(const std::filesystem::path& lock, const std::filesystem::path& elsewhere);
  };
  const Shape shapes[] = {
      {"a folder", [](const std::filesystem::path& lock,
                      const std::filesystem::path&) { std::filesystem::create_directory(lock); }},
      {"a link to another file",
       [](const std::filesystem::path& lock, const std::filesystem::path& elsewhere) {
         std::filesystem::create_symlink(elsewhere, lock);
       }},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(std::string("the lock is ") + shape.name);
    // Clears away the lock file left by the apply, then the folder of the first shape. A link
    // would be removed without touching its target.
    std::filesystem::remove_all(lock);
    shape.make(lock, elsewhere);
    // Taken once the shape is in place, so the folder or link must itself survive the run.
    const Tree before = testing::tree_of(home);
    std::vector<Done> done = run_mix(7);
    ASSERT_EQ(done.size(), std::size_t{processes * operations_each});
    for (const Done& item : done) {
      SCOPED_TRACE(std::string(name_of(item.action)) + ": " + testing::describe(item.outcome));
      // Status succeeds even while the lock cannot be taken; the other four actions must fail.
      if (item.action == Action::status) {
        EXPECT_EQ(item.outcome.exit_code, 0);
      } else {
        EXPECT_EQ(item.outcome.exit_code, 1);
        // Only the text up to the path is compared, since the reason that follows is left open.
        EXPECT_TRUE(item.outcome.err.starts_with("无法锁定 " + lock.string() + ": "));
      }
    }
    EXPECT_EQ(testing::differences(testing::tree_of(home), before), "");
    // Shows that nothing was written through the link.
    EXPECT_EQ(testing::bytes_of(elsewhere), "theirs");
  }
}

}  // namespace
}  // namespace ostrel::codex_config
