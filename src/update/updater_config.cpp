/*
 * Fills the updater's settings from build-time definitions: any platform but Apple's counts as
 * linux, any processor but aarch64 as x86_64, and the time limits and signature check keep the
 * struct's defaults.
 */
#include "update/updater_config.h"

#include "product/product.h"
#include "update/endpoint.h"

namespace ostrel::update {

UpdaterConfig compiled_updater_config() {
  UpdaterConfig config;
  config.public_key = OSTREL_UPDATE_PUBKEY;
  config.endpoint = std::string(OSTREL_API_BASE) + std::string(kEndpointTemplate);
#if defined(__APPLE__)
  config.target = "darwin";
#else
  config.target = "linux";
#endif
#if defined(__aarch64__)
  config.arch = "aarch64";
#else
  config.arch = "x86_64";
#endif
  config.current_version = OSTREL_VERSION;
  config.bundle_identifier = std::string(product::kIdentifier);
  return config;
}

}  // namespace ostrel::update
