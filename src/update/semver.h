// Release versions as the update feed writes them: semantic versions
// ("1.2.3", "1.2.3-beta.1+build.5"), optionally with a leading "v".
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "update/error.h"

namespace ostrel::update {

struct Version {
  unsigned long long major = 0;
  unsigned long long minor = 0;
  unsigned long long patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers, empty for a release
  std::string build;                    // ignored when comparing

  // The canonical text, without a leading "v".
  [[nodiscard]] std::string text() const;
};

[[nodiscard]] std::expected<Version, Error> parse_version(std::string_view text);

// Precedence of semantic versioning: build metadata does not count, a pre-release
// sorts below its release. Negative, zero or positive like strcmp.
[[nodiscard]] int compare_versions(const Version& a, const Version& b);

}  // namespace ostrel::update
