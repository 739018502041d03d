/*
 * Gathers the facts about the running process and answers from them whether it is a genuine
 * AppImage, a system installation or a translocated macOS copy. Most questions take a
 * RunningProgram, so they depend on the facts given and not on the environment; trusted_appimage
 * also asks the file system about the AppImage file.
 */
#include "update/running_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace ostrel::update {

namespace fs = std::filesystem;

namespace {

// mountinfo writes blanks, tabs, line ends and backslashes in paths as \ooo.
std::string unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Needs three more characters after the backslash. "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a
    // blank; anything not octal is copied unchanged.
    if (field[i] == '\\' && i + 3 < field.size()) {
      int value = 0;
      bool octal = true;
      for (std::size_t k = 1; k <= 3; ++k) {
        char c = field[i + k];
        octal = octal && c >= '0' && c <= '7';
        value = value * 8 + (c - '0');
      }
      if (octal) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  while (!line.empty()) {
    auto space = line.find(' ');
    // A blank at the very start means an empty field, which is dropped, so runs of blanks count as
    // one.
    if (space != 0)
      fields.push_back(line.substr(0, space));
    if (space == std::string_view::npos)
      break;
    line.remove_prefix(space + 1);
  }
  return fields;
}

// Whether `mountinfo` lists a FUSE file system mounted at `dir`. A line reads
// "id parent major:minor root mount-point options [optional fields] - type source ...".
bool is_fuse_mount(std::string_view mountinfo, const std::string& dir) {
  while (!mountinfo.empty()) {
    auto end = mountinfo.find('\n');
    auto fields = fields_of(mountinfo.substr(0, end));
    mountinfo.remove_prefix(end == std::string_view::npos ? mountinfo.size() : end + 1);
    // The mount point is unescaped before comparing, or a directory with a blank in its name would
    // not match.
    if (fields.size() < 7 || unescape(fields[4]) != dir)
      continue;
    // The number of optional fields varies, so the type is found by the "-" before it, searched
    // from index 6.
    for (std::size_t i = 6; i + 1 < fields.size(); ++i) {
      if (fields[i] == "-") {
        std::string_view type = fields[i + 1];
        if (type == "fuse" || type.starts_with("fuse."))
          return true;
        // Ends only this line's search; a later line may name the same mount point.
        break;
      }
    }
  }
  return false;
}

// Whether `path` lies below the directory `dir`, both absolute and normalised.
bool is_inside(const fs::path& path, const fs::path& dir) {
  auto p = path.begin();
  // Compares whole components, so "/a/bc" is not inside "/a/b". The directory itself does not
  // count either.
  for (auto d = dir.begin(); d != dir.end(); ++d, ++p) {
    if (p == path.end() || *p != *d)
      return false;
  }
  return p != path.end();
}

fs::path normal_directory(const std::string& text) {
  // A trailing slash survives normalising as an empty last name. It is removed so that the name
  // test and the mountinfo comparison see the directory.
  fs::path dir = fs::path(text).lexically_normal();
  return dir.has_filename() ? dir : dir.parent_path();
}

}  // namespace

bool user_can_write(const fs::path& path) {
  return ::access(path.c_str(), W_OK) == 0;
}

bool installed_by_system(const RunningProgram& program, const fs::path& target) {
  return !program.writable(target) || !program.writable(target.parent_path());
}

RunningProgram running_program(fs::path executable) {
  RunningProgram program;
  program.executable = std::move(executable);
  if (const char* appimage = std::getenv("APPIMAGE"))
    program.appimage = appimage;
  if (const char* appdir = std::getenv("APPDIR"))
    program.appdir = appdir;
  // If this cannot be read the text stays empty, no FUSE mount is found and trusted_appimage gives
  // nothing.
  std::ifstream in("/proc/self/mountinfo");
  std::ostringstream text;
  text << in.rdbuf();
  program.mountinfo = text.str();
  program.user = ::geteuid();
  return program;
}

std::optional<fs::path> trusted_appimage(const RunningProgram& program) {
  if (program.appimage.empty() || program.appdir.empty())
    return std::nullopt;
  fs::path appimage(program.appimage);
  fs::path mount = normal_directory(program.appdir);
  if (!appimage.is_absolute() || !mount.is_absolute() ||
      !mount.filename().string().starts_with(".mount_") ||
      !is_fuse_mount(program.mountinfo, mount.string()) ||
      !is_inside(program.executable.lexically_normal(), mount)) {
    return std::nullopt;
  }
  struct stat info {};
  if (::stat(appimage.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != program.user) {
    return std::nullopt;
  }
  return appimage;
}

bool is_translocated(const fs::path& executable) {
  // Matches a whole path component, not part of a name.
  return std::ranges::find(executable, fs::path("AppTranslocation")) != executable.end();
}

}  // namespace ostrel::update
