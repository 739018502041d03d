// Files built into the program: the interface document's asset set, the bridge
// script and the tray glyph. The tables are generated at build time.
#pragma once

#include <span>
#include <string_view>

#include "embed/embedded_file.h"

namespace ostrel::shell {

using embed::EmbeddedFile;
using embed::find_embedded;

// The built interface (index.html, its style sheet and script).
[[nodiscard]] std::span<const EmbeddedFile> interface_assets();
// bridge.js, bridge_channel.js and tray-template.png.
[[nodiscard]] std::span<const EmbeddedFile> shell_resources();

// The content type served for a file, by its extension.
[[nodiscard]] std::string_view content_type_for(std::string_view path);

}  // namespace ostrel::shell
