// The dev service's signed test release against the updater of a development build:
// the dev service signs with its throwaway key, the build trusts that key.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "error_printer.h"
#include "fs/unique_fd.h"
#include "update/endpoint.h"
#include "update/updater.h"

// POSIX expects the program to declare this itself. It is handed to posix_spawnp so that the
// service gets the environment of the test.
extern char** environ;

namespace ostrel::update {
namespace {

namespace fs = std::filesystem;
using ostrel::fs::UniqueFd;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The dev service started with `flags` through tools/testing/dev-service.mjs, the one way every
// test starts it: its only line is the base URL, and it stops the service on SIGTERM or when
// its input closes, so a test that dies midway leaves no service behind.
class DevService {
 public:
  explicit DevService(const std::vector<std::string>& flags) {
    std::vector<std::string> args = {
        "node", std::string(OSTREL_SOURCE_DIR) + "/tools/testing/dev-service.mjs"};
    args.insert(args.end(), flags.begin(), flags.end());
    // The pointers lead into the strings of args, so args must not change from here until the
    // spawn. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    int in[2];
    int out[2];
    // Both pipes close on exec, and the dup2 actions below give the child plain copies as its
    // input and output. Without the flag the child would also inherit the write end of its own
    // input and would not see that input close when the test dies.
    if (::pipe2(in, O_CLOEXEC) != 0)
      return;
    UniqueFd child_in(in[0]);
    input_ = UniqueFd(in[1]);
    if (::pipe2(out, O_CLOEXEC) != 0)
      return;
    UniqueFd output(out[0]);
    UniqueFd child_out(out[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, child_in.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, child_out.get(), 1);
    // posix_spawnp returns its error instead of setting errno. Putting pid_ back to -1 keeps the
    // destructor from signalling or waiting for a child that never started.
    if (posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its copy of the output's write end; otherwise a child that exits
    // early would not end the read below, and the loop would sit out its timeout.
    child_in.reset();
    child_out.reset();
    std::string line;
    char c;
    pollfd p{output.get(), POLLIN, 0};
    // Reads one byte at a time up to the newline. The ten seconds limit the wait for the next
    // byte, not for the whole line. On a timeout or an early exit base_ normally stays empty,
    // which the tests take as a failed start.
    while (pid_ > 0 && ::poll(&p, 1, 10000) > 0 && ::read(output.get(), &c, 1) == 1 && c != '\n')
      line += c;
    if (line.starts_with("http://"))
      base_ = line;
  }
  ~DevService() {
    // Waiting after the signal reaps the child, so the service has ended before the test goes on
    // to remove its files.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  [[nodiscard]] const std::string& base() const { return base_; }

 private:
  // The write end of the service's input, held open for as long as this object lives, because
  // closing it tells the service to stop.
  UniqueFd input_;
  pid_t pid_ = -1;
  std::string base_;
};

class DevFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here leaves root empty, which is why TearDown tests it before removing anything.
    if (!OSTREL_DEV)
      GTEST_SKIP() << "only development builds trust the dev service's key";
    std::string dir = (fs::temp_directory_path() / "ostrel-dev-feed-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    root = dir;
    std::ofstream(root / "ostrel") << "old program";
    std::ofstream(root / "ostrel-0.1.6") << "program 0.1.6";
  }
  void TearDown() override {
    if (!root.empty())
      fs::remove_all(root);
  }

  // Gives one of three outcomes: an error, success with an empty optional when there is no update,
  // or success with the update to install.
  std::expected<std::optional<Update>, Error> check(const DevService& service) {
    auto config = compiled_updater_config();
    // Set by hand below the 0.1.6 on offer, so the outcome does not depend on the version compiled
    // in.
    config.current_version = "0.1.5";
    auto updater = Updater::create(config, *feed_endpoint(service.base()));
    if (!updater)
      return std::unexpected(updater.error());
    return updater->check();
  }

  fs::path root;
};

TEST_F(DevFeedTest, SignedTestReleaseInstalls) {
  DevService service({"--update-file", (root / "ostrel-0.1.6").string(), "--update-version",
                      "0.1.6", "--force-update"});
  ASSERT_FALSE(service.base().empty()) << "the dev service did not start";
  auto update = check(service);
  ASSERT_TRUE(update) << update.error();
  ASSERT_TRUE(update->has_value());
  EXPECT_EQ((*update)->release().version.text(), "0.1.6");
  EXPECT_EQ((*update)->release().raw.at("forceUpdate"), true);
  auto installed = (*update)->download_and_install({root / "ostrel"}, nullptr);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(root / "ostrel"), "program 0.1.6");
}

TEST_F(DevFeedTest, TamperedDownloadAndNoUpdateScenarios) {
  {
    // Its own block, so this service is stopped before the next ones start.
    DevService service({"--update-file", (root / "ostrel-0.1.6").string(), "--update-tamper"});
    ASSERT_FALSE(service.base().empty());
    auto update = check(service);
    ASSERT_TRUE(update && update->has_value());
    auto installed = (*update)->download_and_install({root / "ostrel"}, nullptr);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().code, Errc::signature_invalid);
    // The download was refused before the installed program was touched.
    EXPECT_EQ(read_file(root / "ostrel"), "old program");
  }
  for (auto flags : {std::vector<std::string>{},
                     std::vector<std::string>{"--update-file", (root / "ostrel-0.1.6").string(),
                                              "--update-none"}}) {
    DevService service(flags);
    ASSERT_FALSE(service.base().empty());
    auto update = check(service);
    ASSERT_TRUE(update) << update.error();
    EXPECT_FALSE(update->has_value());
  }
}

}  // namespace
}  // namespace ostrel::update
