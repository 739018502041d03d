// The self-updater's settings. The program's own are compiled in; tests make their own.
#pragma once

#include <string>

namespace ostrel::update {

struct UpdaterConfig {
  std::string public_key;  // base64 text of a minisign public-key file; empty: no install
  std::string endpoint;    // the feed under the built-in service base URL
  std::string target;      // "darwin" or "linux"
  std::string arch;        // "aarch64" or "x86_64"
  std::string current_version;
};

[[nodiscard]] UpdaterConfig compiled_updater_config();

}  // namespace ostrel::update
