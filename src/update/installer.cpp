/*
 * Finds what an update has to replace and swaps a macOS bundle for the one in an archive.
 * replace_app_bundle works in a scratch directory beside the installed bundle: it unpacks there,
 * picks the single bundle, has check_bundle approve it, and only then touches the installed one
 * with two renames. Up to the first rename a failure leaves the installed bundle as it was, and
 * ScratchDir clears away the leftovers on each return.
 */
#include "update/installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "fs/atomic_write.h"
#include "fs/os_error.h"
#include "fs/program_runner.h"

namespace ostrel::update {

namespace fs = std::filesystem;

namespace {

std::unexpected<Error> install_error(Errc code, const fs::path& path, int err) {
  return std::unexpected(Error{code, path.string(), ostrel::fs::os_error(err)});
}

std::unexpected<Error> refused(Errc code) {
  return std::unexpected(Error{code, {}, {}});
}

// A fresh directory beside `target`, removed with everything in it when done unless kept.
struct ScratchDir {
  fs::path path;
  // Set when the directory holds the only copy of the old bundle, which the destructor would
  // otherwise delete.
  bool keep = false;
  ~ScratchDir() {
    std::error_code ec;
    if (!path.empty() && !keep)
      fs::remove_all(path, ec);
  }
};

}  // namespace

std::expected<fs::path, Error> install_location(std::string_view target,
                                                const RunningProgram& program) {
  if (target == "darwin") {
    // Comes before the walk below, which could otherwise find an ".app" inside the translocated
    // path and return it.
    if (is_translocated(program.executable))
      return refused(Errc::translocated);
    // Walks up from the executable and stops at the root. /Applications/X.app/Contents/MacOS/x
    // gives /Applications/X.app; with nested bundles the innermost one wins.
    for (fs::path p = program.executable; p.has_relative_path(); p = p.parent_path()) {
      if (p.extension() == ".app")
        return p;
    }
    return std::unexpected(Error{Errc::not_in_app_bundle, program.executable.string(), {}});
  }
  if (auto appimage = trusted_appimage(program))
    return *appimage;
  if (program.executable.empty())
    return refused(Errc::program_not_found);
  return program.executable;
}

int rename_path(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::expected<void, Error> replace_app_bundle(const fs::path& app, const fs::path& archive,
                                              const BundleExpectation& expected,
                                              const std::atomic<bool>* cancel,
                                              const RenameFn& rename) {
  fs::path parent = app.parent_path();
  // Being in the same folder as the app keeps the scratch directory on the same file system in the
  // usual case, which rename needs. mkdtemp writes the generated name over the X characters, hence
  // the modifiable string.
  std::string scratch_name = (parent / ".ostrel-update-XXXXXX").string();
  if (::mkdtemp(scratch_name.data()) == nullptr)
    return install_error(Errc::install_unwritable, parent, errno);
  ScratchDir scratch{scratch_name};

  // A subfolder of its own keeps the archive's entries apart from "previous.app", which is placed
  // beside it later.
  fs::path unpacked = scratch.path / "unpacked";
  if (::mkdir(unpacked.c_str(), 0755) != 0)
    return install_error(Errc::install_unwritable, unpacked, errno);
  // Unpacking a large bundle takes longer than the runner's default limit.
  const auto unpack = ostrel::fs::run_program({"tar",
                                               {"-xzf", archive.string(), "-C", unpacked.string()},
                                               ostrel::fs::Streams::discard,
                                               std::nullopt},
                                              std::chrono::minutes(10), cancel);
  // A cancelled run is told apart first, so that it isn't reported as a failed unpacking.
  if (unpack && unpack->cancelled)
    return refused(Errc::install_cancelled);
  if (!unpack || !unpack->succeeded())
    return refused(Errc::unpack_failed);

  fs::path bundle;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(unpacked, ec)) {
    // is_directory follows symbolic links, so links are excluded separately. Other entries of the
    // archive are ignored.
    if (entry.path().extension() == ".app" && entry.is_directory(ec) && !entry.is_symlink(ec)) {
      if (!bundle.empty())
        return refused(Errc::archive_several_bundles);
      bundle = entry.path();
    }
  }
  if (bundle.empty())
    return refused(Errc::archive_no_bundle);
  // This has to stay ahead of the renames, while the installed bundle is still in place.
  if (auto usable = check_bundle(bundle, expected); !usable)
    return usable;

  // Move the old bundle aside, put the new one in its place, and put the old one
  // back if that fails. The old bundle goes with the scratch directory, unless it could
  // not be put back: then it is the only copy of the app.
  fs::path old_bundle = scratch.path / "previous.app";
  // If this fails nothing has moved yet, so there is nothing to put back.
  if (const int err = rename(app, old_bundle); err != 0)
    return install_error(Errc::install_replace_failed, app, err);
  // Between the two renames nothing exists at `app`, so no slow or failing step belongs here.
  if (const int err = rename(bundle, app); err != 0) {
    if (const int back = rename(old_bundle, app); back != 0) {
      // Must be set before returning, since the destructor runs on the way out.
      scratch.keep = true;
      return std::unexpected(Error{Errc::install_restore_failed, app.string(),
                                   ostrel::fs::os_error(err) + "\n" + ostrel::fs::os_error(back) +
                                       "\n" + old_bundle.string()});
    }
    return install_error(Errc::install_replace_failed, app, err);
  }
  // The renames changed entries of this folder, so it is the folder that gets synced, not the
  // bundle.
  ostrel::fs::sync_folder(parent);
  return {};
}

}  // namespace ostrel::update
