/* Fault injection for one process, loaded through LD_PRELOAD. It stands in front of the
 * C library's file-system calls and counts those that touch the Codex home: calls on a
 * path inside it, and calls on descriptors opened there. The n-th counted call fails
 * with an error or kills the process. Driven by the environment:
 *
 *   OSTREL_FAULT_HOME    the home (absolute); nothing is counted without it
 *   OSTREL_FAULT_AT      the step that fails, from 1; none when unset
 *   OSTREL_FAULT_MODE    "error": the call returns -1 (ENOSPC for writes, else EIO);
 *                        "die": SIGKILL, so no destructor or handler runs
 *   OSTREL_FAULT_LOG     appends "<step> <call> <path in the home>" for every counted
 *                        call ("/" is the home itself)
 *   OSTREL_FAULT_RECORD  a folder that receives a copy of every file renamed into the
 *                        home, as "<sequence> <path in the home, / as %>"
 *
 * Plain C and never sanitized: it runs before the sanitizer runtime's own wrappers of
 * the same calls, which it reaches through RTLD_NEXT like the C library. */
#define _GNU_SOURCE
#undef _FORTIFY_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

/* Descriptors numbered 1024 or above are not remembered, so calls on them run uncounted. The table
   of paths below is zeroed static storage, so each slot starts out meaning "not in the home". */
#define TRACKED_FDS 1024

/* Points straight into the environment rather than at a copy, as record_folder does; both keep
   what setup() found when it ran. */
static const char* home;
static size_t home_length;
/* Zero when unset, which no step equals, because step() counts before it compares. */
static long fault_at;
static int die;
/* Stays -1 without a log path or when the log cannot be opened; step() then counts without
   logging. */
static int log_fd = -1;
static const char* record_folder;
static long steps;
/* Numbers the copies, so two renames onto one file leave two copies in order: "1 auth.json", then
   "2 auth.json". */
static long records;
static int ready;
/* The home path of each descriptor opened inside it; empty for any other. */
static char fd_paths[TRACKED_FDS][PATH_MAX];

/* Names the pointer to the next definition of a call. Code in here goes through it: a plain open()
   or read() would land in the wrappers below and, on a home path, count as a step of the program
   under test. */
#define REAL(name) real_##name
#define DECLARE_REAL(result, name, ...) static result (*real_##name)(__VA_ARGS__)
/* The POSIX way to store dlsym's answer in a function pointer. */
#define RESOLVE(name) *(void**)(&real_##name) = dlsym(RTLD_NEXT, #name)

/* The open family is variadic in C, so these pointers are variadic too. opened() passes a mode
   through them whatever the flags; it is 0 when the caller gave none. */
DECLARE_REAL(int, open, const char*, int, ...);
DECLARE_REAL(int, open64, const char*, int, ...);
DECLARE_REAL(int, openat, int, const char*, int, ...);
DECLARE_REAL(int, openat64, int, const char*, int, ...);
DECLARE_REAL(int, creat, const char*, mode_t);
DECLARE_REAL(ssize_t, read, int, void*, size_t);
DECLARE_REAL(ssize_t, write, int, const void*, size_t);
DECLARE_REAL(int, fsync, int);
DECLARE_REAL(int, fdatasync, int);
DECLARE_REAL(int, close, int);
DECLARE_REAL(int, ftruncate, int, off_t);
DECLARE_REAL(int, fchmod, int, mode_t);
DECLARE_REAL(int, fchown, int, uid_t, gid_t);
DECLARE_REAL(int, flock, int, int);
DECLARE_REAL(int, fstat, int, struct stat*);
DECLARE_REAL(int, fstat64, int, struct stat64*);
DECLARE_REAL(int, stat, const char*, struct stat*);
DECLARE_REAL(int, stat64, const char*, struct stat64*);
DECLARE_REAL(int, lstat, const char*, struct stat*);
DECLARE_REAL(int, lstat64, const char*, struct stat64*);
DECLARE_REAL(int, fstatat, int, const char*, struct stat*, int);
DECLARE_REAL(int, fstatat64, int, const char*, struct stat64*, int);
DECLARE_REAL(int, access, const char*, int);
DECLARE_REAL(ssize_t, readlink, const char*, char*, size_t);
DECLARE_REAL(char*, realpath, const char*, char*);
DECLARE_REAL(int, rename, const char*, const char*);
DECLARE_REAL(int, renameat, int, const char*, int, const char*);
DECLARE_REAL(int, renameat2, int, const char*, int, const char*, unsigned);
DECLARE_REAL(int, link, const char*, const char*);
DECLARE_REAL(int, linkat, int, const char*, int, const char*, int);
DECLARE_REAL(int, unlink, const char*);
DECLARE_REAL(int, unlinkat, int, const char*, int);
DECLARE_REAL(int, rmdir, const char*);
DECLARE_REAL(int, remove, const char*);
DECLARE_REAL(int, mkdir, const char*, mode_t);
DECLARE_REAL(int, mkdirat, int, const char*, mode_t);
DECLARE_REAL(DIR*, opendir, const char*);
DECLARE_REAL(DIR*, fdopendir, int);
DECLARE_REAL(struct dirent*, readdir, DIR*);
DECLARE_REAL(struct dirent64*, readdir64, DIR*);
DECLARE_REAL(int, closedir, DIR*);

/* Resolves the real calls and reads the environment once, on the first intercepted call that gets
   here. It works on demand because other libraries may make file calls before a constructor in
   this one would have run. */
static void setup(void) {
  if (ready)
    return;
  RESOLVE(open);
  RESOLVE(open64);
  RESOLVE(openat);
  RESOLVE(openat64);
  RESOLVE(creat);
  RESOLVE(read);
  RESOLVE(write);
  RESOLVE(fsync);
  RESOLVE(fdatasync);
  RESOLVE(close);
  RESOLVE(ftruncate);
  RESOLVE(fchmod);
  RESOLVE(fchown);
  RESOLVE(flock);
  RESOLVE(fstat);
  RESOLVE(fstat64);
  RESOLVE(stat);
  RESOLVE(stat64);
  RESOLVE(lstat);
  RESOLVE(lstat64);
  RESOLVE(fstatat);
  RESOLVE(fstatat64);
  RESOLVE(access);
  RESOLVE(readlink);
  RESOLVE(realpath);
  RESOLVE(rename);
  RESOLVE(renameat);
  RESOLVE(renameat2);
  RESOLVE(link);
  RESOLVE(linkat);
  RESOLVE(unlink);
  RESOLVE(unlinkat);
  RESOLVE(rmdir);
  RESOLVE(remove);
  RESOLVE(mkdir);
  RESOLVE(mkdirat);
  RESOLVE(opendir);
  RESOLVE(fdopendir);
  RESOLVE(readdir);
  RESOLVE(readdir64);
  RESOLVE(closedir);
  home = getenv("OSTREL_FAULT_HOME");
  home_length = home != NULL ? strlen(home) : 0;
  const char* at = getenv("OSTREL_FAULT_AT");
  /* Text that does not start with a number gives 0, so no step fails. */
  fault_at = at != NULL ? strtol(at, NULL, 10) : 0;
  const char* mode = getenv("OSTREL_FAULT_MODE");
  /* An unset or unknown mode means "error". */
  die = mode != NULL && strcmp(mode, "die") == 0;
  const char* log_path = getenv("OSTREL_FAULT_LOG");
  /* Needs real_open, so it has to come after the pointers are resolved. O_APPEND adds to a log
     that already exists, and O_CLOEXEC keeps the descriptor out of programs this process starts. */
  if (log_path != NULL)
    log_fd = REAL(open)(log_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  record_folder = getenv("OSTREL_FAULT_RECORD");
  ready = 1;
}

/* Compares text only: no link, ".." or relative path is resolved. The character after the prefix
   must end the path or be a slash. With the home "/h/.codex" (9 characters), "/h/.codex/x" has '/'
   at index 9 and is inside, while "/h/.codex-old" has '-' there and is not. */
static int in_home(const char* path) {
  return home_length > 0 && path != NULL && strncmp(path, home, home_length) == 0 &&
         (path[home_length] == '\0' || path[home_length] == '/');
}

/* NULL means "do not count" to step(), and it is the answer for negative, untracked and
   out-of-range descriptors alike. The result points into the table, so forget() or a reuse of the
   number changes it. */
static const char* fd_path(int fd) {
  return fd >= 0 && fd < TRACKED_FDS && fd_paths[fd][0] != '\0' ? fd_paths[fd] : NULL;
}

/* The home path that (dirfd, path) names, or NULL when it is outside the home. Relative
 * paths count only against a descriptor opened in the home. */
static const char* at_path(int dirfd, const char* path, char* buffer) {
  if (path == NULL)
    return NULL;
  /* An absolute path ignores dirfd, as the *at calls themselves do. */
  if (path[0] == '/')
    return in_home(path) ? path : NULL;
  /* A relative path against the working directory is not resolved, so it counts as outside even
     when the process stands in the home. */
  const char* folder = dirfd == AT_FDCWD ? NULL : fd_path(dirfd);
  if (folder == NULL)
    return NULL;
  /* The joined path lives in the caller's buffer, which must outlast the use of the result:
     "/h/.codex" and "auth.json" give "/h/.codex/auth.json". */
  snprintf(buffer, PATH_MAX, "%s/%s", folder, path);
  return buffer;
}

/* A NULL path stores the empty string, which also wipes what an earlier file left under a reused
   descriptor number. */
static void remember(int fd, const char* path) {
  if (fd >= 0 && fd < TRACKED_FDS)
    snprintf(fd_paths[fd], PATH_MAX, "%s", path != NULL ? path : "");
}

static void forget(int fd) {
  if (fd >= 0 && fd < TRACKED_FDS)
    fd_paths[fd][0] = '\0';
}

/* Carries on after short writes and gives up silently at the first error or zero, so trouble with
   the log or a copy never shows in the program under test. */
static void write_all(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t written = REAL(write)(fd, bytes, size);
    if (written <= 0)
      return;
    bytes += written;
    size -= (size_t)written;
  }
}

/* Counts a call on a home path (nothing to do when `path` is NULL). Returns 0 to let it
 * run, or the errno it fails with. */
static int step(const char* call, const char* path, int error) {
  if (path == NULL)
    return 0;
  /* Counted before logging and comparing, so the first call is step 1 and the logged number is the
     one to give as OSTREL_FAULT_AT. */
  ++steps;
  /* The line goes out before the fault, so in "die" mode the last line of the log names the call
     that killed the process. */
  if (log_fd >= 0) {
    char line[PATH_MAX + 64];
    /* Drops the home's own prefix: "/h/.codex/auth.json" is logged as "/auth.json". */
    const char* inside = path[home_length] != '\0' ? path + home_length : "/";
    int size = snprintf(line, sizeof line, "%ld %s %s\n", steps, call, inside);
    /* snprintf returns the length it wanted, not what it stored; a cut line therefore sends only
       the sizeof line - 1 characters that are really there. */
    if (size > 0)
      write_all(log_fd, line, (size_t)size < sizeof line ? (size_t)size : sizeof line - 1);
  }
  if (steps != fault_at)
    return 0;
  /* SIGKILL cannot be caught. The _exit covers a kill that returns, with the status a shell gives
     for it: 128 + 9 = 137. */
  if (die) {
    kill(getpid(), SIGKILL);
    _exit(137);
  }
  return error;
}

/* The do/while (0) makes the two statements one, so the macro can follow an `if` without braces. */
#define FAIL_WITH(error, result) \
  do {                           \
    errno = (error);             \
    return (result);             \
  } while (0)

/* Returns from the wrapper that uses it when a fault is due, before the real call has run, so the
   injected failure has no effect on disk. `path` is a macro argument and is expanded after
   setup(), so an in_home() written there already sees the home. */
#define COUNT(call, path, error, failed)          \
  do {                                            \
    setup();                                      \
    int injected = step((call), (path), (error)); \
    if (injected != 0)                            \
      FAIL_WITH(injected, failed);                \
  } while (0)

/* Copies the file about to be renamed while it still has its old name. It uses the real calls
   throughout, so the copying adds no steps and cannot fail the program: a source or copy that does
   not open is skipped. */
static void record(const char* from, const char* to) {
  if (record_folder == NULL)
    return;
  int source = REAL(open)(from, O_RDONLY | O_CLOEXEC);
  if (source < 0)
    return;
  char name[PATH_MAX];
  int size = snprintf(name, sizeof name, "%s/%ld ", record_folder, ++records);
  /* Starts after the slash that follows the home, so "/h/.codex/agents/openai.yaml" becomes
     "agents%openai.yaml" after the number. Flat names let all copies share one folder. */
  for (const char* c = to + home_length + 1; *c != '\0' && size < PATH_MAX - 1; ++c)
    name[size++] = *c == '/' ? '%' : *c;
  name[size] = '\0';
  int copy = REAL(open)(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  char buffer[65536];
  ssize_t got;
  while (copy >= 0 && (got = REAL(read)(source, buffer, sizeof buffer)) > 0)
    write_all(copy, buffer, (size_t)got);
  if (copy >= 0)
    REAL(close)(copy);
  REAL(close)(source);
}

/* A caller passes a mode only with O_CREAT or O_TMPFILE; fetching an absent argument would be
   undefined. O_TMPFILE is several bits, O_DIRECTORY's among them, so the whole mask is compared: a
   plain O_DIRECTORY open must not match. */
static mode_t mode_argument(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

/* The common path of the open wrappers and creat. `large` picks the 64-bit variant, and the real
   *at call is used only when there is a folder descriptor. */
static int opened(int dirfd, const char* path, int flags, mode_t mode, int large) {
  char buffer[PATH_MAX];
  const char* target = at_path(dirfd, path, buffer);
  COUNT("open", target, EIO, -1);
  int fd = dirfd == AT_FDCWD ? (large ? REAL(open64) : REAL(open))(path, flags, mode)
                             : (large ? REAL(openat64) : REAL(openat))(dirfd, path, flags, mode);
  /* Called with a NULL target too, so a number that once belonged to a home file stops counting
     when it is reused elsewhere. */
  if (fd >= 0)
    remember(fd, target);
  return fd;
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return opened(AT_FDCWD, path, flags, mode, 0);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return opened(AT_FDCWD, path, flags, mode, 1);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return opened(dirfd, path, flags, mode, 0);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return opened(dirfd, path, flags, mode, 1);
}

/* creat is open with these three flags, so it is counted and logged as "open". */
int creat(const char* path, mode_t mode) {
  return opened(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode, 0);
}

ssize_t read(int fd, void* buffer, size_t size) {
  COUNT("read", fd_path(fd), EIO, -1);
  return REAL(read)(fd, buffer, size);
}

ssize_t write(int fd, const void* bytes, size_t size) {
  COUNT("write", fd_path(fd), ENOSPC, -1);
  return REAL(write)(fd, bytes, size);
}

/* A flush in the home is counted but not passed on: what is simulated is a process
 * dying, whose writes the page cache keeps anyway, and thousands of runs flushing to
 * a busy disk would take minutes. */
int fsync(int fd) {
  COUNT("fsync", fd_path(fd), EIO, -1);
  return fd_path(fd) != NULL ? 0 : REAL(fsync)(fd);
}

int fdatasync(int fd) {
  COUNT("fdatasync", fd_path(fd), EIO, -1);
  return fd_path(fd) != NULL ? 0 : REAL(fdatasync)(fd);
}

/* A failed close still releases the descriptor, as Linux's does. */
int close(int fd) {
  setup();
  int injected = step("close", fd_path(fd), EIO);
  forget(fd);
  int result = REAL(close)(fd);
  /* errno is set last, so the injected error wins over whatever the real close left there. */
  if (injected != 0)
    FAIL_WITH(injected, -1);
  return result;
}

int ftruncate(int fd, off_t length) {
  COUNT("ftruncate", fd_path(fd), ENOSPC, -1);
  return REAL(ftruncate)(fd, length);
}

int fchmod(int fd, mode_t mode) {
  COUNT("fchmod", fd_path(fd), EIO, -1);
  return REAL(fchmod)(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
  COUNT("fchown", fd_path(fd), EIO, -1);
  return REAL(fchown)(fd, owner, group);
}

int flock(int fd, int operation) {
  COUNT("flock", fd_path(fd), EIO, -1);
  return REAL(flock)(fd, operation);
}

int fstat(int fd, struct stat* info) {
  COUNT("fstat", fd_path(fd), EIO, -1);
  return REAL(fstat)(fd, info);
}

/* Logged under the same name as fstat, as the other 64-bit variants are under their plain names,
   so the log does not depend on which one the program was built to call. */
int fstat64(int fd, struct stat64* info) {
  COUNT("fstat", fd_path(fd), EIO, -1);
  return REAL(fstat64)(fd, info);
}

int stat(const char* path, struct stat* info) {
  COUNT("stat", in_home(path) ? path : NULL, EIO, -1);
  return REAL(stat)(path, info);
}

int stat64(const char* path, struct stat64* info) {
  COUNT("stat", in_home(path) ? path : NULL, EIO, -1);
  return REAL(stat64)(path, info);
}

int lstat(const char* path, struct stat* info) {
  COUNT("lstat", in_home(path) ? path : NULL, EIO, -1);
  return REAL(lstat)(path, info);
}

int lstat64(const char* path, struct stat64* info) {
  COUNT("lstat", in_home(path) ? path : NULL, EIO, -1);
  return REAL(lstat64)(path, info);
}

int fstatat(int dirfd, const char* path, struct stat* info, int flags) {
  char buffer[PATH_MAX];
  COUNT("fstatat", at_path(dirfd, path, buffer), EIO, -1);
  return REAL(fstatat)(dirfd, path, info, flags);
}

int fstatat64(int dirfd, const char* path, struct stat64* info, int flags) {
  char buffer[PATH_MAX];
  COUNT("fstatat", at_path(dirfd, path, buffer), EIO, -1);
  return REAL(fstatat64)(dirfd, path, info, flags);
}

int access(const char* path, int mode) {
  COUNT("access", in_home(path) ? path : NULL, EIO, -1);
  return REAL(access)(path, mode);
}

ssize_t readlink(const char* path, char* buffer, size_t size) {
  COUNT("readlink", in_home(path) ? path : NULL, EIO, -1);
  return REAL(readlink)(path, buffer, size);
}

char* realpath(const char* path, char* resolved) {
  COUNT("realpath", in_home(path) ? path : NULL, EIO, NULL);
  return REAL(realpath)(path, resolved);
}

/* One rename is one step, logged under its target when that is in the home and under its source
   otherwise. */
int rename(const char* from, const char* to) {
  COUNT("rename", in_home(to) ? to : (in_home(from) ? from : NULL), EIO, -1);
  /* Reached only when no fault was injected, so a rename that was made to fail leaves no copy. */
  if (in_home(to))
    record(from, to);
  return REAL(rename)(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  char from_buffer[PATH_MAX];
  char to_buffer[PATH_MAX];
  const char* target = at_path(to_dir, to, to_buffer);
  COUNT("renameat", target != NULL ? target : at_path(from_dir, from, from_buffer), EIO, -1);
  return REAL(renameat)(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  char from_buffer[PATH_MAX];
  char to_buffer[PATH_MAX];
  const char* target = at_path(to_dir, to, to_buffer);
  COUNT("renameat2", target != NULL ? target : at_path(from_dir, from, from_buffer), EIO, -1);
  return REAL(renameat2)(from_dir, from, to_dir, to, flags);
}

int link(const char* from, const char* to) {
  COUNT("link", in_home(to) ? to : (in_home(from) ? from : NULL), EIO, -1);
  return REAL(link)(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  char from_buffer[PATH_MAX];
  char to_buffer[PATH_MAX];
  const char* target = at_path(to_dir, to, to_buffer);
  COUNT("linkat", target != NULL ? target : at_path(from_dir, from, from_buffer), EIO, -1);
  return REAL(linkat)(from_dir, from, to_dir, to, flags);
}

int unlink(const char* path) {
  COUNT("unlink", in_home(path) ? path : NULL, EIO, -1);
  return REAL(unlink)(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
  char buffer[PATH_MAX];
  COUNT("unlinkat", at_path(dirfd, path, buffer), EIO, -1);
  return REAL(unlinkat)(dirfd, path, flags);
}

int rmdir(const char* path) {
  COUNT("rmdir", in_home(path) ? path : NULL, EIO, -1);
  return REAL(rmdir)(path);
}

int remove(const char* path) {
  COUNT("remove", in_home(path) ? path : NULL, EIO, -1);
  return REAL(remove)(path);
}

int mkdir(const char* path, mode_t mode) {
  COUNT("mkdir", in_home(path) ? path : NULL, EIO, -1);
  return REAL(mkdir)(path, mode);
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
  char buffer[PATH_MAX];
  COUNT("mkdirat", at_path(dirfd, path, buffer), EIO, -1);
  return REAL(mkdirat)(dirfd, path, mode);
}

DIR* opendir(const char* path) {
  COUNT("opendir", in_home(path) ? path : NULL, EIO, NULL);
  DIR* folder = REAL(opendir)(path);
  /* Ties the stream's descriptor to the path, so later readdir calls and *at calls relative to it
     are counted. */
  if (folder != NULL && in_home(path))
    remember(dirfd(folder), path);
  return folder;
}

/* The descriptor was remembered when it was opened and the stream takes it over, so there is
   nothing to add to the table. */
DIR* fdopendir(int fd) {
  COUNT("fdopendir", fd_path(fd), EIO, NULL);
  return REAL(fdopendir)(fd);
}

/* NULL also means the end of the folder. Only the errno that COUNT sets tells the injected failure
   apart, so a caller has to clear errno before the call to see it. */
struct dirent* readdir(DIR* folder) {
  COUNT("readdir", fd_path(dirfd(folder)), EIO, NULL);
  return REAL(readdir)(folder);
}

struct dirent64* readdir64(DIR* folder) {
  COUNT("readdir", fd_path(dirfd(folder)), EIO, NULL);
  return REAL(readdir64)(folder);
}

/* Not a counted step. The descriptor must be forgotten first, because dirfd() needs a stream that
   is still open. */
int closedir(DIR* folder) {
  setup();
  forget(dirfd(folder));
  return REAL(closedir)(folder);
}
