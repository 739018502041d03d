// FSEvents on a folder, one event per file (kFSEventStreamCreateFlagFileEvents, macOS
// 10.7): a file written in place changes no entry of its folder, so a vnode source on the
// folder would miss it. FSEvents matches the volume's changes by path, so a folder made
// later is seen as well. Delivered on the main queue (FSEventStreamSetDispatchQueue).
#include <CoreServices/CoreServices.h>

#include "shell/platform/macos/mac_platform.h"

namespace ostrel::shell::macos {
namespace {

class FsEventsFolderWatch final : public FolderWatch {
 public:
  explicit FsEventsFolderWatch(Platform::FolderChange on_change)
      : on_change_(std::move(on_change)) {}
  ~FsEventsFolderWatch() override {
    if (stream_ == nullptr)
      return;
    FSEventStreamStop(stream_);
    FSEventStreamInvalidate(stream_);
    FSEventStreamRelease(stream_);
  }
  FsEventsFolderWatch(const FsEventsFolderWatch&) = delete;
  FsEventsFolderWatch& operator=(const FsEventsFolderWatch&) = delete;

  bool start(const std::filesystem::path& folder) {
    CFStringRef path = CFStringCreateWithFileSystemRepresentation(nullptr, folder.c_str());
    if (path == nullptr)
      return false;
    const void* paths[] = {path};
    CFArrayRef watched = CFArrayCreate(nullptr, paths, 1, &kCFTypeArrayCallBacks);
    CFRelease(path);
    FSEventStreamContext context{0, this, nullptr, nullptr, nullptr};
    stream_ = FSEventStreamCreate(
        nullptr, on_events, &context, watched, kFSEventStreamEventIdSinceNow, 0.05,
        kFSEventStreamCreateFlagFileEvents | kFSEventStreamCreateFlagNoDefer);
    CFRelease(watched);
    if (stream_ == nullptr)
      return false;
    FSEventStreamSetDispatchQueue(stream_, dispatch_get_main_queue());
    return FSEventStreamStart(stream_);
  }

 private:
  static void on_events(ConstFSEventStreamRef, void* info, size_t count, void* paths,
                        const FSEventStreamEventFlags*, const FSEventStreamEventId*) {
    auto* self = static_cast<FsEventsFolderWatch*>(info);
    auto* list = static_cast<char**>(paths);
    for (size_t i = 0; i < count; ++i)
      self->on_change_(std::filesystem::path(list[i]).filename().string());
  }

  Platform::FolderChange on_change_;
  FSEventStreamRef stream_ = nullptr;
};

}  // namespace

std::expected<std::unique_ptr<FolderWatch>, std::string> MacPlatform::watch_folder(
    const std::filesystem::path& folder, FolderChange on_change) {
  auto watch = std::make_unique<FsEventsFolderWatch>(std::move(on_change));
  if (!watch->start(folder))
    return std::unexpected("无法监视 " + folder.string());
  return watch;
}

}  // namespace ostrel::shell::macos
