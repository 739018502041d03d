// What the updater knows about the running program, gathered in one place so that
// the decision of what an update replaces can be tested with made-up facts.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::update {

// Whether this user may write `path` (access(2) with W_OK).
[[nodiscard]] bool user_can_write(const std::filesystem::path& path);

struct RunningProgram {
  std::filesystem::path executable{};   // the running executable, links resolved
  std::string appimage{};               // the APPIMAGE variable, or empty
  std::string appdir{};                 // the APPDIR variable, or empty
  std::string mountinfo{};              // the text of /proc/self/mountinfo
  uid_t user = static_cast<uid_t>(-1);  // the effective user id
  // Asked of the installed file and its folder; tests stand in for the system's
  // answer, which is always yes for root.
  std::function<bool(const std::filesystem::path&)> writable = user_can_write;
};

// The facts of this process, for the running `executable`.
[[nodiscard]] RunningProgram running_program(std::filesystem::path executable);

// Whether the installation at `target` (a file) belongs to the system: the user may
// not write the file or its folder, as with a package installed under /usr/bin.
// Replacing it would need both (a temporary beside it, then a rename).
[[nodiscard]] bool installed_by_system(const RunningProgram& program,
                                       const std::filesystem::path& target);

// The AppImage file the program runs from, when it really does. APPIMAGE is inherited
// by every child process of an AppImage, so it alone proves nothing; it is trusted
// only when APPDIR is the AppImage runtime's FUSE mount (a directory named
// ".mount_…"), the executable lies inside that mount, and APPIMAGE names a regular
// file (links followed) that the user owns.
[[nodiscard]] std::optional<std::filesystem::path> trusted_appimage(const RunningProgram& program);

// Whether the program runs translocated: macOS runs a downloaded app that was never moved
// from a random read-only copy (.../AppTranslocation/<id>/d/Ostrel.app), so nothing can be
// written beside it and its path is gone after the next restart.
[[nodiscard]] bool is_translocated(const std::filesystem::path& executable);

// What a translocated copy tells the user to do.
inline constexpr std::string_view kMoveToApplications =
    "Ostrel 正从系统隔离的临时位置运行，请先把 Ostrel 移到“应用程序”文件夹，再从那里打开";

}  // namespace ostrel::update
