// Every file-system step of apply, install and clear, failed in turn and, separately,
// killed at: each run starts from the same home, and after it every file must hold a
// complete content the operation's successful run gave it (or its content before),
// and a normal clear must give the user's files back byte for byte with nothing of
// ours left. The steps are counted and failed by the preload library (preload.c) in
// a driver process that runs one operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>

#include "process_home.h"
#include "support/temp_home.h"

namespace ostrel::codex_config {
namespace {

using testing::Entry;
using testing::Environment;
using testing::Outcome;
using testing::Tree;

const std::string driver = OSTREL_CONFIG_DRIVER;
const std::string preload = OSTREL_FAULT_PRELOAD;

struct Scenario {
  const char* name;
  // Turns the user's home into the operation's starting home.
  std::function<void(const std::filesystem::path& home)> arrange;
  std::vector<std::string> arguments;  // of the driver
  std::string key;                     // of apply
  // What a failure after config.toml changed says of it.
  std::string switched_word = "已指向 Ostrel";
};

// ".NAME.ostrel-" and twelve hex digits: a write's temporary file.
bool is_temporary(const std::string& relative) {
  const std::string name = std::filesystem::path(relative).filename().string();
  const std::size_t marker = name.rfind(".ostrel-");
  return name.starts_with('.') && marker != std::string::npos && name.size() == marker + 8 + 12 &&
         name.find_first_not_of("0123456789abcdef", marker + 8) == std::string::npos;
}

class FaultInjection : public ostrel::testing::TempHomeOf<::testing::TestWithParam<Scenario>> {
 protected:
  Outcome driver_run(const std::vector<std::string>& arguments, const std::string& key,
                     Environment fault = {}) const {
    std::vector<std::string> command{driver};
    command.insert(command.end(), arguments.begin(), arguments.end());
    fault.emplace_back("CODEX_HOME", home.string());
    fault.emplace_back("OSTREL_API_KEY", key);
    return testing::run_process(command, fault, 30);
  }

  Environment preloaded(Environment fault) const {
    // The driver of a sanitized build has the sanitizer runtime, which must otherwise
    // be the first library loaded.
    const char* asan = std::getenv("ASAN_OPTIONS");
    fault.emplace_back("ASAN_OPTIONS",
                       std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
    fault.emplace_back("LD_PRELOAD", preload);
    fault.emplace_back("OSTREL_FAULT_HOME", home.string());
    return fault;
  }

  void restore_start() const {
    std::filesystem::remove_all(home);
    std::filesystem::copy(
        start, home,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
  }

  // Problems with the home after a faulted run: an entry that is none of the contents
  // it may have, or a temporary file where no process died.
  std::vector<std::string> check_between(const Tree& now, bool died) const {
    std::vector<std::string> problems;
    for (const auto& [name, entry] : now) {
      auto allowed = contents.find(name);
      if (allowed != contents.end()) {
        if (!allowed->second.contains(entry))
          problems.push_back(name + " holds a content the operation never gives it");
      } else if (!(died && entry.kind == Entry::Kind::file && is_temporary(name))) {
        problems.push_back(name + " should not be there");
      }
    }
    for (const auto& [name, allowed] : contents) {
      if (!now.contains(name) && !allowed.contains(std::nullopt))
        problems.push_back(name + " is missing");
    }
    return problems;
  }

  std::filesystem::path start;
  // What each entry may hold between a faulted run and the next: its entry before the
  // operation, after it, or any file the successful run renamed into its place (the
  // state is saved twice); nothing means absent.
  std::map<std::string, std::set<std::optional<Entry>>> contents;
};

TEST_P(FaultInjection, EveryStepFailedOrKilledLeavesWholeFilesAndClearRecovers) {
  const Scenario& scenario = GetParam();
  testing::put_user_home(home);
  Tree user_tree = testing::tree_of(home);
  scenario.arrange(home);
  ASSERT_FALSE(HasFatalFailure());
  start = root / "start";
  std::filesystem::copy(home, start, std::filesystem::copy_options::recursive);
  const Tree before = testing::tree_of(home);

  // The successful run: the steps it takes, and every file it renames into the home.
  const std::filesystem::path log = root / "steps.log";
  const std::filesystem::path record = root / "record";
  std::filesystem::create_directories(record);
  Outcome reference = driver_run(
      scenario.arguments, scenario.key,
      preloaded({{"OSTREL_FAULT_LOG", log.string()}, {"OSTREL_FAULT_RECORD", record.string()}}));
  ASSERT_EQ(reference.exit_code, 0) << testing::describe(reference);
  const Tree after = testing::tree_of(home);
  std::vector<std::string> steps;
  std::istringstream lines(testing::bytes_of(log));
  for (std::string line; std::getline(lines, line);)
    steps.push_back(line);
  ASSERT_GT(steps.size(), 0u);

  for (const Tree* tree : {&before, &after}) {
    for (const auto& [name, entry] : *tree)
      contents[name].insert(entry);
  }
  for (auto& [name, allowed] : contents) {
    if (!before.contains(name) || !after.contains(name))
      allowed.insert(std::nullopt);
  }
  for (const auto& file : std::filesystem::directory_iterator(record)) {
    std::string name = file.path().filename().string();
    name = name.substr(name.find(' ') + 1);
    std::ranges::replace(name, '%', '/');
    contents[name].insert(Entry{Entry::Kind::file, testing::bytes_of(file.path())});
  }

  // Whether config.toml already holds what the successful run gave it, and held
  // something else before.
  auto switched = [&](const Tree& now) {
    const auto at = [](const Tree& tree) -> std::optional<Entry> {
      auto found = tree.find("config.toml");
      return found == tree.end() ? std::nullopt : std::optional(found->second);
    };
    return at(before) != at(after) && at(now) == at(after);
  };

  // After every fault, a normal clear leaves the user's home and our lock file.
  Tree cleared = user_tree;
  cleared["ostrel.lock"] = Entry{Entry::Kind::file, ""};

  int errors = 0;
  int deaths = 0;
  int deaths_leaving_temporaries = 0;
  int failures = 0;
  auto report = [&](const std::string& fault, const std::string& problem) {
    if (++failures <= 12)
      ADD_FAILURE() << scenario.name << ", " << fault << ": " << problem;
  };
  for (bool die : {false, true}) {
    for (std::size_t n = 1; n <= steps.size(); ++n) {
      const std::string fault = std::string(die ? "killed at" : "failed") + " step " + steps[n - 1];
      restore_start();
      Outcome run = driver_run(scenario.arguments, scenario.key,
                               preloaded({{"OSTREL_FAULT_AT", std::to_string(n)},
                                          {"OSTREL_FAULT_MODE", die ? "die" : "error"}}));
      const Tree now = testing::tree_of(home);
      if (die) {
        ++deaths;
        if (run.signal != SIGKILL)
          report(fault, "the process was not killed: " + testing::describe(run));
        if (std::ranges::any_of(now, [](const auto& item) { return is_temporary(item.first); }))
          ++deaths_leaving_temporaries;
      } else {
        ++errors;
        // A fault the operation absorbs must not change what it does.
        if (run.exit_code == 0 && now != after) {
          report(fault, "succeeded, but the home differs from a successful run's in:" +
                            testing::differences(now, after));
        } else if (run.exit_code != 0 && run.exit_code != 1) {
          report(fault, "neither succeeded nor failed: " + testing::describe(run));
        } else if (run.exit_code == 1 && run.err.find_first_not_of(" \n") == std::string::npos) {
          report(fault, "failed without a message");
        } else if (run.exit_code == 1 && switched(now) &&
                   run.err.find(scenario.switched_word) == std::string::npos) {
          // Codex already reads the new config.toml: a failure after that must say so.
          report(fault, "failed after config.toml changed without saying so: " + run.err);
        }
      }
      for (const std::string& problem : check_between(now, die))
        report(fault, problem);

      // Neither the lock nor a temporary file left by a death may stand in its way. (The
      // library loaded without a fault only spares the flushes.)
      Outcome clear = driver_run({"clear"}, "", preloaded({}));
      if (clear.exit_code != 0)
        report(fault, "the next clear failed: " + testing::describe(clear));
      else if (Tree left = testing::tree_of(home); left != cleared)
        report(fault,
               "the next clear left the home differing in:" + testing::differences(left, cleared));
    }
  }
  std::printf(
      "fault injection, %s: %zu steps, %d error faults, %d deaths (%d left a temporary file), "
      "%s\n",
      scenario.name, steps.size(), errors, deaths, deaths_leaving_temporaries,
      failures == 0 ? "all recovered" : (std::to_string(failures) + " failed").c_str());
}

void apply_first_key(const std::filesystem::path& home) {
  Outcome applied =
      testing::run_process({driver, "apply", "https://svc.example"},
                           {{"CODEX_HOME", home.string()}, {"OSTREL_API_KEY", "sk-first"}});
  ASSERT_EQ(applied.exit_code, 0) << testing::describe(applied);
}

void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

INSTANTIATE_TEST_SUITE_P(
    Operations, FaultInjection,
    ::testing::Values(Scenario{"apply on a fresh home",
                               [](const std::filesystem::path&) {},
                               {"apply", "https://svc.example"},
                               "sk-first"},
                      Scenario{"apply over an applied home",
                               apply_first_key,
                               {"apply", "https://other.example/api/codex"},
                               "sk-second"},
                      // The catalog and the skill went missing since: install has them to write.
                      Scenario{"install",
                               [](const std::filesystem::path& home) {
                                 apply_first_key(home);
                                 std::filesystem::remove(home / "ostrel.models.json");
                                 std::filesystem::remove_all(home / "skills" / "gpt-image2");
                               },
                               {"install"},
                               ""},
                      Scenario{"clear", apply_first_key, {"clear"}, "", "已还原"}),
    [](const ::testing::TestParamInfo<Scenario>& info) {
      std::string name = info.param.name;
      std::ranges::replace(name, ' ', '_');
      return name;
    });

}  // namespace
}  // namespace ostrel::codex_config
