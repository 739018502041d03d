// The self-updater: asks the feed for a newer version and installs a verified one.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "update/error.h"
#include "update/manifest.h"
#include "update/running_program.h"
#include "update/updater_config.h"

namespace ostrel::update {

// Bytes downloaded so far, and the total when the server told it.
using ProgressFn = std::function<void(std::uint64_t, std::optional<std::uint64_t>)>;

// A newer version the feed offered, ready to be downloaded and installed.
class Update {
 public:
  Update(UpdaterConfig config, Release release);

  [[nodiscard]] const Release& release() const { return release_; }
  [[nodiscard]] const std::string& current_version() const { return config_.current_version; }

  // Downloads the release into a file beside the installation of `program` (see
  // install_location), verifies it there against the configured public key and the
  // offered version, and only then puts it in place. On any failure the download is
  // removed and the installation is untouched.
  [[nodiscard]] std::expected<void, Error> download_and_install(
      const RunningProgram& program, const ProgressFn& progress,
      const std::atomic<bool>* cancel = nullptr) const;

 private:
  UpdaterConfig config_;
  Release release_;
};

class Updater {
 public:
  // Fails when the endpoint is refused by the transport rule.
  [[nodiscard]] static std::expected<Updater, Error> create(UpdaterConfig config,
                                                            std::string endpoint);

  // The newer version the feed offers, or nothing.
  [[nodiscard]] std::expected<std::optional<Update>, Error> check(
      const std::atomic<bool>* cancel = nullptr) const;

 private:
  explicit Updater(UpdaterConfig config) : config_(std::move(config)) {}
  UpdaterConfig config_;
};

}  // namespace ostrel::update
