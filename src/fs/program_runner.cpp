/*
 * Starts a child with posix_spawnp and sees it to its end. Both entry points share one spawn step,
 * which connects the standard streams, resets signal handling and builds the argument and
 * environment arrays. The waiting one then loops: has the child ended, is it out of time or
 * cancelled, wait briefly for output, drain the pipes. Draining on each turn keeps a talkative
 * child from blocking on a full pipe. The other hands the pid to a detached thread, whose one task
 * is to reap it.
 */
#include "fs/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "fs/os_error.h"
#include "fs/own_environment.h"
#include "fs/unique_fd.h"

extern char** environ;

namespace ostrel::fs {

namespace {

using Clock = std::chrono::steady_clock;

using Fd = UniqueFd;

struct Pipe {
  Fd read;
  Fd write;
};

// Both ends are close-on-exec, so the child keeps only the copies that dup2 puts on its standard
// streams. Only the read end is non-blocking: we must be able to drain it and move on, while the
// child's writes block as programs expect.
std::expected<Pipe, int> make_pipe() {
  std::array<int, 2> fds{};
#ifdef __linux__
  if (::pipe2(fds.data(), O_CLOEXEC) != 0)
    return std::unexpected(errno);
#else
  if (::pipe(fds.data()) != 0)
    return std::unexpected(errno);
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
  ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

class FileActions {
 public:
  FileActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

class SpawnAttr {
 public:
  SpawnAttr() { ::posix_spawnattr_init(&attr_); }
  ~SpawnAttr() { ::posix_spawnattr_destroy(&attr_); }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_{};
};

// The child's environment: ours without the variables we set for ourselves, with one
// variable replaced when asked.
class ChildEnv {
 public:
  explicit ChildEnv(const std::optional<EnvOverride>& override_var) {
    std::vector<std::string> dropped = own_variable_names();
    // With nothing to change, pointers_ stays empty and get() hands out our own environ.
    if (!override_var && dropped.empty())
      return;
    if (override_var)
      dropped.push_back(override_var->name);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      // An entry without "=" makes find give npos, and the whole entry then counts as the name.
      const std::string_view name = text.substr(0, text.find('='));
      if (std::ranges::find(dropped, name) != dropped.end())
        continue;
      entries_.emplace_back(text);
    }
    if (override_var)
      entries_.push_back(override_var->name + "=" + override_var->value);
    // Pointers are taken only once entries_ is complete: another push_back could move the strings
    // and leave earlier pointers dangling.
    for (std::string& e : entries_)
      pointers_.push_back(e.data());
    pointers_.push_back(nullptr);
  }
  char** get() { return pointers_.empty() ? environ : pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

// A started child and our read ends of its pipes; both descriptors are invalid unless output is
// captured.
struct Spawned {
  pid_t pid;
  Fd out;
  Fd err;
};

// Starts the child; the error is an errno value.
std::expected<Spawned, int> spawn(const ProgramCall& call, Streams streams, bool new_session) {
  FileActions actions;
  SpawnAttr attr;
  Spawned spawned{-1, Fd(), Fd()};
  Pipe out_pipe;
  Pipe err_pipe;

  if (streams != Streams::inherit) {
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (streams == Streams::discard) {
    ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  } else if (streams == Streams::capture) {
    auto out = make_pipe();
    if (!out)
      return std::unexpected(out.error());
    auto err = make_pipe();
    if (!err)
      return std::unexpected(err.error());
    // The write ends must stay open until posix_spawnp has run, since the file actions name them
    // by number.
    out_pipe = std::move(*out);
    err_pipe = std::move(*err);
    ::posix_spawn_file_actions_adddup2(actions.get(), out_pipe.write.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(actions.get(), err_pipe.write.get(), STDERR_FILENO);
  }

  // The child starts with default signal handling and nothing blocked, whatever
  // the host application has set up for itself.
  sigset_t all;
  sigset_t none;
  // Not qualified: Apple's <signal.h> makes these macros.
  sigfillset(&all);
  sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(attr.get(), &all);
  ::posix_spawnattr_setsigmask(attr.get(), &none);
  // The signal set and mask stored above take effect only with these flags.
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#ifdef POSIX_SPAWN_SETSID
  if (new_session)
    flags |= POSIX_SPAWN_SETSID;
#else
  if (new_session)
    flags |= POSIX_SPAWN_SETPGROUP;
#endif
  ::posix_spawnattr_setflags(attr.get(), flags);

  // Own copies, because argv needs writable char pointers; they must outlive the spawn call.
  std::vector<std::string> argv_text;
  argv_text.reserve(call.args.size() + 1);
  argv_text.push_back(call.program);
  argv_text.insert(argv_text.end(), call.args.begin(), call.args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  ChildEnv env(call.env);
  const int rc = ::posix_spawnp(&spawned.pid, call.program.c_str(), actions.get(), attr.get(),
                                argv.data(), env.get());
  // posix_spawnp returns its error instead of setting errno.
  if (rc != 0)
    return std::unexpected(rc);
  // Only the read ends leave this function. Our write ends close on return; while we held them,
  // the pipes would never reach end of file.
  spawned.out = std::move(out_pipe.read);
  spawned.err = std::move(err_pipe.read);
  return spawned;
}

// Reads whatever is available without blocking; closes the descriptor at end of file.
void read_available(Fd& fd, std::string& into) {
  std::array<char, 4096> buffer{};
  while (fd.valid()) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n > 0) {
      into.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0) {
      // A closed descriptor is left out of later polls; at end of file it would wake each one at
      // once.
      fd.reset();
    } else if (errno == EINTR) {
      continue;
    } else {
      // EAGAIN means empty for now, so the descriptor stays open for the next turn; after another
      // error it is given up.
      if (errno != EAGAIN && errno != EWOULDBLOCK)
        fd.reset();
      return;
    }
  }
}

// Waits up to `slice` for output to arrive (or just sleeps when nothing is captured).
void wait_for_output(Fd& out, Fd& err, std::chrono::milliseconds slice) {
  std::vector<pollfd> fds;
  if (out.valid())
    fds.push_back({out.get(), POLLIN, 0});
  if (err.valid())
    fds.push_back({err.get(), POLLIN, 0});
  if (fds.empty()) {
    std::this_thread::sleep_for(slice);
    return;
  }
  ::poll(fds.data(), fds.size(), static_cast<int>(slice.count()));
}

// A child ended by a signal leaves the code empty, which succeeded() counts as failure.
void record_status(int status, ProgramExit& exit) {
  if (WIFEXITED(status))
    exit.code = WEXITSTATUS(status);
}

// Reaps the child, blocking. False when someone else already reaped it.
bool reap(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) == -1) {
    if (errno != EINTR)
      return false;
  }
  return true;
}

Error not_started(const ProgramCall& call, int error_number) {
  return {Code::program_not_started, call.program, os_error(error_number)};
}

}  // namespace

RunResult run_program(const ProgramCall& call, std::chrono::milliseconds time_limit,
                      const std::atomic<bool>* cancel) {
  auto spawned = spawn(call, call.streams, false);
  if (!spawned)
    return std::unexpected(not_started(call, spawned.error()));

  ProgramExit exit;
  // The time limit starts once the child has been spawned.
  const auto deadline = Clock::now() + time_limit;
  // Short programs are the rule: check often at first, then less often.
  std::chrono::milliseconds slice{1};
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(spawned->pid, &status, WNOHANG);
    // Besides our child's end, this takes a waitpid failure such as ECHILD, when the child was
    // reaped elsewhere: the loop stops and the exit has no code.
    if (done == spawned->pid || (done == -1 && errno != EINTR)) {
      if (done == spawned->pid)
        record_status(status, exit);
      break;
    }
    const auto now = Clock::now();
    const bool cancelled = cancel != nullptr && cancel->load();
    if (now >= deadline || cancelled) {
      ::kill(spawned->pid, SIGKILL);
      // The child may have ended by itself just before the kill, so a code can be recorded here;
      // the flag set next still makes succeeded() false. When both reasons hold, cancelled wins.
      if (reap(spawned->pid, status))
        record_status(status, exit);
      (cancelled ? exit.cancelled : exit.timed_out) = true;
      break;
    }
    // Rounded up: 0.4 ms left becomes 1 ms, where 0 would make the loop spin until the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    wait_for_output(spawned->out, spawned->err, std::min(slice, left));
    read_available(spawned->out, exit.out);
    read_available(spawned->err, exit.err);
    // The waits run 1, 2, 4, 8, 16 and then 20 ms, so an exit or a cancel is noticed within about
    // 20 ms.
    slice = std::min(slice * 2, std::chrono::milliseconds{20});
  }
  // What the program wrote before it ended is in the pipes; anything it left
  // running that still holds them is not waited for.
  read_available(spawned->out, exit.out);
  // Neither read blocks, so a background process still holding a pipe cannot delay the return.
  read_available(spawned->err, exit.err);
  return exit;
}

std::expected<void, Error> launch_program(const ProgramCall& call) {
  auto spawned = spawn(call, Streams::discard, true);
  if (!spawned)
    return std::unexpected(not_started(call, spawned.error()));
  // The thread takes the pid by value, as spawned is gone once this function returns. Without the
  // wait, the ended child would remain a zombie.
  std::thread([pid = spawned->pid] {
    int status = 0;
    reap(pid, status);
  }).detach();
  return {};
}

}  // namespace ostrel::fs
