/*
 * Carries an update download from an empty file to the installed one on top of the pending-file
 * engine. Creation narrows the file to its owner, appends add bytes and keep count, and the
 * replacement renames it over the target. An errno value from any step is wrapped into an update
 * error that names the path concerned.
 */
#include "update/staged_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "fs/os_error.h"

namespace ostrel::update {

namespace fs = std::filesystem;

namespace {

std::unexpected<Error> failure(Errc code, const fs::path& path, int err) {
  return std::unexpected(Error{code, path.string(), ostrel::fs::os_error(err)});
}

}  // namespace

std::expected<StagedFile, Error> StagedFile::create(const fs::path& target) {
  auto file = ostrel::fs::PendingFile::create(target, ostrel::fs::FileAccess::keep);
  if (!file)
    return failure(Errc::install_unwritable, target.parent_path(), file.error());
  // Beside a bundle it would start with the default mode: the download is nobody
  // else's business until it is installed.
  if (::fchmod(file->fd(), 0600) != 0)
    return failure(Errc::install_unwritable, file->path(), errno);
  return StagedFile(target, std::move(*file));
}

std::expected<void, Error> StagedFile::append(std::string_view bytes) {
  if (auto appended = file_.append(bytes); !appended)
    return failure(Errc::download_unwritable, file_.path(), appended.error());
  // Counted after the write succeeded, so a refused piece does not enter the size.
  size_ += bytes.size();
  return {};
}

std::expected<void, Error> StagedFile::replace() {
  struct stat existing {};
  // Asked before the engine starts, so a target gone since create() gets its own error code.
  if (::stat(target_.c_str(), &existing) != 0)
    return failure(Errc::install_target_missing, target_, errno);
  auto replaced = file_.replace();
  // A failed rename is reported against the target, an earlier failure against the staged file.
  if (!replaced && replaced.error().renaming)
    return failure(Errc::install_replace_failed, target_, replaced.error().error);
  if (!replaced)
    return failure(Errc::install_unwritable, file_.path(), replaced.error().error);
  return {};
}

}  // namespace ostrel::update
