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

std::unexpected<std::string> install_error(const std::string& what, const fs::path& path, int err) {
  return std::unexpected("安装更新失败: " + what + " " + path.string() + ": " +
                         ostrel::fs::os_error(err));
}

// A fresh directory beside `target`, removed with everything in it when done unless kept.
struct ScratchDir {
  fs::path path;
  bool keep = false;
  ~ScratchDir() {
    std::error_code ec;
    if (!path.empty() && !keep)
      fs::remove_all(path, ec);
  }
};

}  // namespace

std::expected<fs::path, std::string> install_location(std::string_view target,
                                                      const RunningProgram& program) {
  if (target == "darwin") {
    if (is_translocated(program.executable))
      return std::unexpected("安装更新失败: " + std::string(kMoveToApplications));
    for (fs::path p = program.executable; p.has_relative_path(); p = p.parent_path()) {
      if (p.extension() == ".app")
        return p;
    }
    return std::unexpected("安装更新失败: 程序不在 .app 应用程序包中: " +
                           program.executable.string());
  }
  if (auto appimage = trusted_appimage(program))
    return *appimage;
  if (program.executable.empty())
    return std::unexpected(std::string("安装更新失败: 找不到正在运行的程序"));
  return program.executable;
}

int rename_path(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::expected<void, std::string> replace_app_bundle(const fs::path& app, const fs::path& archive,
                                                    const BundleExpectation& expected,
                                                    const std::atomic<bool>* cancel,
                                                    const RenameFn& rename) {
  fs::path parent = app.parent_path();
  std::string scratch_name = (parent / ".ostrel-update-XXXXXX").string();
  if (::mkdtemp(scratch_name.data()) == nullptr)
    return install_error("无法写入", parent, errno);
  ScratchDir scratch{scratch_name};

  fs::path unpacked = scratch.path / "unpacked";
  if (::mkdir(unpacked.c_str(), 0755) != 0)
    return install_error("无法写入", unpacked, errno);
  // Unpacking a large bundle takes longer than the runner's default limit.
  const auto unpack = ostrel::fs::run_program({"tar",
                                               {"-xzf", archive.string(), "-C", unpacked.string()},
                                               ostrel::fs::Streams::discard,
                                               std::nullopt},
                                              std::chrono::minutes(10), cancel);
  if (unpack && unpack->cancelled)
    return std::unexpected("安装更新失败: 已取消");
  if (!unpack || !unpack->succeeded()) {
    return std::unexpected("安装更新失败: 无法解压更新包");
  }

  fs::path bundle;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(unpacked, ec)) {
    if (entry.path().extension() == ".app" && entry.is_directory(ec) && !entry.is_symlink(ec)) {
      if (!bundle.empty())
        return std::unexpected("安装更新失败: 更新包中有多个 .app 应用程序包");
      bundle = entry.path();
    }
  }
  if (bundle.empty())
    return std::unexpected("安装更新失败: 更新包中没有 .app 应用程序包");
  if (auto usable = check_bundle(bundle, expected); !usable)
    return usable;

  // Move the old bundle aside, put the new one in its place, and put the old one
  // back if that fails. The old bundle goes with the scratch directory, unless it could
  // not be put back: then it is the only copy of the app.
  fs::path old_bundle = scratch.path / "previous.app";
  if (const int err = rename(app, old_bundle); err != 0)
    return install_error("无法替换", app, err);
  if (const int err = rename(bundle, app); err != 0) {
    if (const int back = rename(old_bundle, app); back != 0) {
      scratch.keep = true;
      return std::unexpected("安装更新失败: 无法替换 " + app.string() + ": " +
                             ostrel::fs::os_error(err) + "；也无法放回原来的程序 (" +
                             ostrel::fs::os_error(back) + ")，它保存在 " + old_bundle.string());
    }
    return install_error("无法替换", app, err);
  }
  ostrel::fs::sync_folder(parent);
  return {};
}

}  // namespace ostrel::update
