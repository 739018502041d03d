// The Codex programs on this machine and their versions: the command line found as the
// restart finds it, and the one inside each desktop app bundle. What they are decides
// which settings are worth writing (a setting no installed Codex reads only warns).
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codex_process/world.h"

namespace ostrel::codex_process {

// A release number; a pre-release counts as its release.
struct CodexVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
  auto operator<=>(const CodexVersion&) const = default;
};

// The first "N.N.N" in `text` ("codex-cli 0.177.3", "0.178.0-alpha.2").
[[nodiscard]] std::optional<CodexVersion> parse_codex_version(std::string_view text);

struct InstalledCodex {
  std::string source;  // "cli" or "app"
  std::string path;
  std::string version;  // as `--version` gave it, "0.177.3"; empty when it did not say
  bool operator==(const InstalledCodex&) const = default;
};

// Where the desktop app keeps its own command line inside the bundle.
inline constexpr std::string_view app_bundled_cli = "Contents/Resources/codex";

// Every Codex found, each asked for its version (`codex --version`).
[[nodiscard]] std::vector<InstalledCodex> find_installed_codex(World& world);

}  // namespace ostrel::codex_process
