// `git merge-file -p`, the reference three-way merge the line merge is held against
// (git from Debian: a test dependency only).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

// POSIX leaves the declaration to the program. It is passed on below so that git runs with the
// caller's environment.
extern char** environ;

namespace ostrel::testing {

struct GitMerge {
  bool clean = false;  // git reported no conflict
  std::string text;
};

// Nothing when git could not be run.
inline std::optional<GitMerge> git_merge_file(std::string_view base, std::string_view ours,
                                              std::string_view theirs) {
  // mkdtemp replaces the X's in place, so the pattern needs a buffer that can be written, and it
  // holds the real path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-merge-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return std::nullopt;
  const std::filesystem::path dir = pattern;
  // The stream is a temporary that closes at the end of its statement, so the file is complete
  // before git starts. Binary mode keeps line endings as given.
  auto put = [&](const char* name, std::string_view text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  };
  // git expects ours, base, theirs, which is not the order of this function's parameters.
  std::string o = put("ours", ours), b = put("base", base), t = put("theirs", theirs);
  std::string out = (dir / "out").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Output goes to a file and not a pipe, so a large merge cannot block git while this process
  // waits for it.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // argv takes pointers to mutable characters, so the words live in strings that last beyond the
  // spawn.
  std::string git = "git", merge = "merge-file", print = "-p";
  char* argv[] = {git.data(), merge.data(), print.data(), o.data(), b.data(), t.data(), nullptr};
  pid_t pid = 0;
  // Returns an error number directly, 0 for success, and does not report through errno.
  const int spawned = posix_spawnp(&pid, "git", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  std::optional<GitMerge> result;
  pid_t waited = -1;
  if (spawned == 0) {
    // A fuzzer's timer signal interrupts the wait.
    do {
      waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
  }
  // The exit status is the number of conflicts, while errors end at 128 or above. Status 0 gives a
  // clean merge, 2 a text with conflicts, and 255 no result.
  if (waited == pid && WIFEXITED(status) && WEXITSTATUS(status) < 128) {
    std::ifstream in(out, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    result = GitMerge{WEXITSTATUS(status) == 0, text.str()};
  }
  // With an error code, a failed cleanup does not throw and the result is still returned.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return result;
}

}  // namespace ostrel::testing
