// Dispatch sources (DISPATCH_SOURCE_TYPE_VNODE on descriptors opened with O_EVTONLY, macOS
// 10.6): one on the folder, which tells of entries made, removed or renamed (a temporary
// file renamed over a watched one), and one on each watched file there, which tells of a
// write in place. After each event the sources are made again, since a rename leaves
// another file under the name. While the folder is missing its parent is watched, and the
// watch moves to the folder once it is made.
#include <dispatch/dispatch.h>
#include <fcntl.h>
#include <unistd.h>

#include "shell/platform/macos/mac_platform.h"

namespace ostrel::shell::macos {
namespace {

constexpr uintptr_t kReplaced =
    DISPATCH_VNODE_DELETE | DISPATCH_VNODE_RENAME | DISPATCH_VNODE_REVOKE;

class DispatchFileWatch final : public FileWatch {
 public:
  DispatchFileWatch(std::filesystem::path folder, std::vector<std::string> names,
                    std::function<void()> on_change)
      : folder_(std::move(folder)), names_(std::move(names)), on_change_(std::move(on_change)) {}
  ~DispatchFileWatch() override { cancel(); }
  DispatchFileWatch(const DispatchFileWatch&) = delete;
  DispatchFileWatch& operator=(const DispatchFileWatch&) = delete;

  enum class Armed { folder, parent, none };

  // Every source runs on the main queue, where the watch is also dropped: no handler runs
  // once cancel() is done.
  Armed arm() {
    cancel();
    if (!watch(folder_, DISPATCH_VNODE_WRITE | kReplaced)) {
      if (!watch(folder_.parent_path(), DISPATCH_VNODE_WRITE))
        return Armed::none;
      return Armed::parent;
    }
    for (const std::string& name : names_)
      watch(folder_ / name, DISPATCH_VNODE_WRITE | DISPATCH_VNODE_EXTEND | kReplaced);
    return Armed::folder;
  }

 private:
  bool watch(const std::filesystem::path& path, uintptr_t mask) {
    const int fd = ::open(path.c_str(), O_EVTONLY | O_CLOEXEC);
    if (fd < 0)
      return false;
    dispatch_source_t source = dispatch_source_create(
        DISPATCH_SOURCE_TYPE_VNODE, static_cast<uintptr_t>(fd), mask, dispatch_get_main_queue());
    if (source == nil) {
      ::close(fd);
      return false;
    }
    dispatch_source_set_event_handler(source, ^{
      changed();
    });
    dispatch_source_set_cancel_handler(source, ^{
      ::close(fd);
    });
    dispatch_resume(source);
    sources_.push_back(source);
    return true;
  }

  void changed() {
    // A folder seen from its parent may still be missing: then nothing of it changed.
    if (arm() == Armed::folder)
      on_change_();
  }

  void cancel() {
    for (dispatch_source_t source : sources_)
      dispatch_source_cancel(source);
    sources_.clear();
  }

  std::filesystem::path folder_;
  std::vector<std::string> names_;
  std::function<void()> on_change_;
  std::vector<dispatch_source_t> sources_;
};

}  // namespace

std::expected<std::unique_ptr<FileWatch>, Error> MacPlatform::watch_files(
    const std::filesystem::path& folder, std::vector<std::string> names,
    std::function<void()> on_change) {
  auto watch = std::make_unique<DispatchFileWatch>(folder, std::move(names), std::move(on_change));
  if (watch->arm() == DispatchFileWatch::Armed::none)
    return std::unexpected(Error{Code::watch_failed, folder.string(), {}});
  return watch;
}

}  // namespace ostrel::shell::macos
