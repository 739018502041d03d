// The self-updater's settings. The program's own are compiled in; tests make their own.
#pragma once

#include <chrono>
#include <string>

#include "update/bundle_check.h"

namespace ostrel::update {

struct UpdaterConfig {
  std::string public_key;  // base64 text of a minisign public-key file; empty: no install
  std::string endpoint;    // the feed under the built-in service base URL
  std::string target;      // "darwin" or "linux"
  std::string arch;        // "aarch64" or "x86_64"
  std::string current_version;
  // A download is given up after this long in all, or this long without a byte.
  std::chrono::seconds download_deadline{60 * 60};
  std::chrono::seconds stall_limit{60};
  // macOS: what the unpacked bundle must be before it replaces the running one.
  std::string bundle_identifier;
  SignatureCheck verify_signature = system_signature_check;
};

[[nodiscard]] UpdaterConfig compiled_updater_config();

}  // namespace ostrel::update
