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

// A fresh directory beside `target`, removed with everything in it when done.
struct ScratchDir {
  fs::path path;
  ~ScratchDir() {
    std::error_code ec;
    if (!path.empty())
      fs::remove_all(path, ec);
  }
};

}  // namespace

std::expected<fs::path, std::string> install_location(std::string_view target,
                                                      const RunningProgram& program) {
  if (target == "darwin") {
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

std::expected<void, std::string> replace_app_bundle(const fs::path& app, const fs::path& archive) {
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
                                              std::chrono::minutes(10));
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

  // Move the old bundle aside, put the new one in its place, and put the old one
  // back if that fails; the old bundle is removed with the scratch directory.
  fs::path old_bundle = scratch.path / "previous.app";
  if (::rename(app.c_str(), old_bundle.c_str()) != 0)
    return install_error("无法替换", app, errno);
  if (::rename(bundle.c_str(), app.c_str()) != 0) {
    int err = errno;
    ::rename(old_bundle.c_str(), app.c_str());
    return install_error("无法替换", app, err);
  }
  ostrel::fs::sync_folder(parent);
  return {};
}

}  // namespace ostrel::update
