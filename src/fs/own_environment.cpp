/*
 * Sets environment variables and keeps, under a mutex, the names of those this process added
 * itself.
 */
#include "fs/own_environment.h"

#include <cstdlib>
#include <mutex>

namespace ostrel::fs {
namespace {

struct OwnNames {
  std::mutex mutex;
  std::vector<std::string> names;
};

OwnNames& own() {
  static OwnNames names;
  return names;
}

}  // namespace

void set_own_variable(const std::string& name, const std::string& value) {
  // Even an empty value counts as present. A repeated call also returns here, so a name isn't
  // listed twice.
  if (std::getenv(name.c_str()) != nullptr)
    return;
  ::setenv(name.c_str(), value.c_str(), 0);
  const std::scoped_lock lock(own().mutex);
  own().names.push_back(name);
}

std::vector<std::string> own_variable_names() {
  const std::scoped_lock lock(own().mutex);
  return own().names;
}

}  // namespace ostrel::fs
