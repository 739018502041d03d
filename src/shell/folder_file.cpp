/*
 * Turns a folder and an untrusted relative path into file bytes, or into an Error naming what
 * failed. Both paths are resolved first and compared second, so links and ".." steps are gone
 * before the check. Type check and reading then use the one opened descriptor.
 */
#include "shell/folder_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "fs/os_error.h"
#include "fs/unique_fd.h"

namespace ostrel::shell {
namespace fs = std::filesystem;

std::expected<std::string, Error> read_file_inside(const fs::path& folder,
                                                   std::string_view relative) {
  const std::string name(relative);
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  if (ec)
    return std::unexpected(Error{Code::page_file_unreadable, folder.string(), ec.message()});
  // Drops a leading slash: "/a/b.js" becomes "a/b.js". Joining an absolute path would replace the
  // root.
  const fs::path wanted = fs::path(relative).relative_path();
  const fs::path real = fs::canonical(root / wanted, ec);
  if (ec)
    return std::unexpected(Error{Code::page_file_unreadable, name, ec.message()});
  // Inside means below the root: the lexical remainder must not climb out of it.
  const fs::path below = real.lexically_relative(root);
  // Compares whole components: root /srv/ui and real /srv/key give "../key", refused, while a file
  // named "..notes" passes. "." is the folder itself.
  if (below.empty() || *below.begin() == ".." || below == ".")
    return std::unexpected(Error{Code::page_file_outside, name, {}});

  // The resolved path has no link left; one swapped in since is refused, not followed.
  ostrel::fs::UniqueFd fd(::open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0)
    return std::unexpected(Error{Code::page_file_unreadable, name, ostrel::fs::os_error(errno)});
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0)
    return std::unexpected(Error{Code::page_file_unreadable, name, ostrel::fs::os_error(errno)});
  // O_NONBLOCK lets a pipe without a writer open at once, so it is refused here instead of
  // hanging.
  if (!S_ISREG(info.st_mode))
    return std::unexpected(Error{Code::page_file_not_regular, name, {}});

  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return std::unexpected(Error{Code::page_file_unreadable, name, ostrel::fs::os_error(errno)});
    if (n == 0)
      return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace ostrel::shell
