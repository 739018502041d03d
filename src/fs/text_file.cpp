#include "fs/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "fs/atomic_write.h"
#include "fs/os_error.h"
#include "fs/unique_fd.h"
#include "text/unicode.h"

namespace ostrel::fs {
namespace {

std::unexpected<Error> failed(Code code, const std::filesystem::path& path, int error_number = 0) {
  return std::unexpected(
      Error{code, path_text(path), error_number == 0 ? std::string() : os_error(error_number)});
}

}  // namespace

std::string path_text(const std::filesystem::path& path) {
  return text::decode_utf8_lossy(path.native());
}

std::expected<ReadFile, Error> read_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // Only a missing file is "no file": a file that could not be looked at (an I/O
    // error, say) taken for none would be backed up as none, or a state skipped.
    if (errno != ENOENT)
      return failed(Code::read_failed, path, errno);
    // A link to nothing is not "no file" either: writing through it would create its
    // target somewhere outside the folder and leave it there.
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
      return failed(Code::broken_link, path);
    return ReadFile{};
  }
  // Non-blocking, so that a FIFO or a device in the file's place is refused instead of
  // waiting for a writer for ever.
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file.valid())
    return failed(Code::read_failed, path, errno);
  if (::fstat(file.get(), &info) != 0)
    return failed(Code::read_failed, path, errno);
  if (S_ISDIR(info.st_mode))
    return failed(Code::read_failed, path, EISDIR);
  if (!S_ISREG(info.st_mode))
    return failed(Code::not_a_regular_file, path);
  std::string text;
  text.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  while (true) {
    ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return failed(Code::read_failed, path, errno);
    }
    if (got == 0)
      break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return ReadFile{std::move(text), identity_of(info)};
}

std::expected<std::optional<std::string>, Error> read_bytes(const std::filesystem::path& path) {
  auto file = read_file(path);
  if (!file)
    return std::unexpected(std::move(file.error()));
  return std::move(file->bytes);
}

std::expected<std::optional<std::string>, Error> read_text(const std::filesystem::path& path) {
  auto text = read_bytes(path);
  if (text && *text && !text::is_valid_utf8(**text))
    return failed(Code::not_utf8, path);
  return text;
}

std::expected<void, Error> create_directories(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
    return failed(Code::create_directory_failed, folder, error.value());
  return {};
}

std::expected<void, Error> write_text(const std::filesystem::path& path, std::string_view text,
                                      FileAccess access) {
  if (const std::filesystem::path parent = path.parent_path(); !parent.empty()) {
    if (auto created = fs::create_directories(parent); !created)
      return created;
  }
  if (auto written = write_atomic(path, text, access); !written)
    return failed(Code::write_failed, path, written.error());
  return {};
}

std::expected<void, Error> replace_text(const std::filesystem::path& path,
                                        const std::optional<std::string>& text,
                                        const FileIdentity& read, FileAccess access) {
  if (text) {
    if (auto written = write_atomic_if_unchanged(path, *text, access, read); !written) {
      if (written.error() == ESTALE)
        return failed(Code::changed_since_read, path);
      return failed(Code::write_failed, path, written.error());
    }
    return {};
  }
  auto now = identity_of(path);
  if (!now)
    return failed(Code::remove_failed, path, now.error());
  if (*now != read)
    return failed(Code::changed_since_read, path);
  return remove_if_present(path);
}

std::expected<void, Error> remove_if_present(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    return failed(Code::remove_failed, path, errno);
  return {};
}

}  // namespace ostrel::fs
