// The update feed's answer: HTTP 204 for no update, or a JSON manifest
//   { "version": "0.1.6", "notes": "...", "pub_date": "...",
//     "platforms": { "linux-x86_64": { "url": "...", "signature": "..." }, ... } }
// where `url` and `signature` may instead stand at the top level. Other members
// (e.g. "forceUpdate") are kept in the raw manifest for the interface.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "update/semver.h"

namespace ostrel::update {

struct Release {
  Version version;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;       // base64 text of the minisign signature file
  nlohmann::ordered_json raw;  // the manifest, members in the feed's order
};

// What the feed offers to a running `current` version on `platform` ("linux-x86_64"):
// nothing when it answered 204 or offers a version that is not newer, else the release.
[[nodiscard]] std::expected<std::optional<Release>, Error> read_feed_answer(
    long status, std::string_view body, std::string_view platform, const Version& current);

}  // namespace ostrel::update
