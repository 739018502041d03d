// Start at login on desktops that follow the XDG autostart rules: the session
// starts every entry of $XDG_CONFIG_HOME/autostart (~/.config/autostart). The entry
// names the program by its absolute path, and its TryExec makes the session skip it
// once that program is gone (a removed package leaves no failing start behind).
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "autostart/error.h"

namespace ostrel::autostart {

// Our entry's file: XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
[[nodiscard]] std::expected<std::filesystem::path, Error> entry_path();

// The text of an entry that starts `program` (an absolute path).
[[nodiscard]] std::expected<std::string, Error> entry_text(const std::filesystem::path& program);

// Whether the session starts the entry at `entry`: it exists and is not switched off
// (Hidden=true, or GNOME's X-GNOME-Autostart-enabled=false).
[[nodiscard]] std::expected<bool, Error> enabled(const std::filesystem::path& entry);

// Writes the entry for `program`, replacing any earlier one.
[[nodiscard]] std::expected<void, Error> enable(const std::filesystem::path& entry,
                                                const std::filesystem::path& program);

// Removes the entry; an entry that is not there is already off.
[[nodiscard]] std::expected<void, Error> disable(const std::filesystem::path& entry);

}  // namespace ostrel::autostart
