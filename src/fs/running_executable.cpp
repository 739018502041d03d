/*
 * Asks the platform for the program's path, through dyld on macOS and the /proc link elsewhere,
 * and turns a failure into an empty path.
 */
#include "fs/running_executable.h"

#include <system_error>

#ifdef __APPLE__
#include <mach-o/dyld.h>

#include <cstdint>
#include <string>
#endif

namespace ostrel::fs {

std::filesystem::path running_executable() {
  std::error_code error;
#ifdef __APPLE__
  std::uint32_t size = 0;
  // Without a buffer, this only sets size to the bytes needed.
  _NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0)
    return {};
  buffer.resize(buffer.find('\0'));
  auto path = std::filesystem::canonical(buffer, error);
#else
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
#endif
  return error ? std::filesystem::path() : path;
}

}  // namespace ostrel::fs
