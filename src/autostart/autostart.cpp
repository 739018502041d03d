/*
 * Turns start at login on and off through an XDG autostart entry. entry_path() names the file, and
 * its result is what enabled(), enable() and disable() take. enable() writes the text composed by
 * entry_text(), and enabled() reads the file line by line. Nothing is kept in memory, so the file
 * alone holds the setting.
 */
#include "autostart/autostart.h"

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

#include "fs/atomic_write.h"
#include "fs/os_error.h"
#include "fs/user_home.h"
#include "product/product.h"

namespace ostrel::autostart {

namespace fs = std::filesystem;

namespace {

// The Exec value for one argument: quoted when it holds a character the desktop
// entry rules reserve, "%" doubled (a field code otherwise), then escaped as a
// string value, which doubles the backslashes once more.
std::string exec_value(std::string_view program) {
  constexpr std::string_view kReserved = " \t\"'\\><~|&;$*?#()`";
  std::string argument;
  const bool quoted = program.find_first_of(kReserved) != std::string_view::npos;
  for (char c : program) {
    // First of two escaping passes. For /opt/a$b the argument becomes "/opt/a\$b" in quotes, and
    // the second pass makes it "/opt/a\\$b". A percent sign alone needs no quotes: /opt/50%
    // becomes /opt/50%%.
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\'))
      argument += '\\';
    argument += c;
    if (c == '%')
      argument += '%';
  }
  // Added after the loop, so that the enclosing quotes are not escaped themselves.
  if (quoted)
    argument = '"' + argument + '"';
  std::string value;
  for (char c : argument) {
    value += c;
    if (c == '\\')
      value += '\\';
  }
  return value;
}

// TryExec is a plain string value: only backslashes are escaped.
std::string string_value(std::string_view text) {
  // The percent sign stays single here, unlike in Exec: /opt/50% is written unchanged.
  std::string value;
  for (char c : text) {
    value += c;
    if (c == '\\')
      value += '\\';
  }
  return value;
}

// Stripping \r as well lets files with CRLF line ends match, since getline leaves it on the line.
// Blank text gives an empty string.
std::string trimmed(std::string_view text) {
  auto begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos)
    return {};
  auto end = text.find_last_not_of(" \t\r");
  return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace

std::expected<fs::path, Error> entry_path() {
  fs::path config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // An empty or relative value is treated as if unset and falls back to .config in the home
  // folder.
  if (xdg != nullptr && fs::path(xdg).is_absolute()) {
    config = xdg;
  } else {
    auto home = ostrel::fs::user_home();
    if (!home)
      return std::unexpected(Error{Code::no_home, {}, {}});
    config = fs::path(*home) / ".config";
  }
  return config / "autostart" / (std::string(product::kIdentifier) + ".desktop");
}

std::expected<std::string, Error> entry_text(const fs::path& program) {
  const std::string path = program.string();
  // The format is line based, so a line break in the path would end the value early and turn the
  // rest into a line of its own.
  if (!program.is_absolute() || path.find_first_of("\n\r") != std::string::npos)
    return std::unexpected(Error{Code::unsuitable_program, path, {}});
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         std::string(product::kProductName) +
         "\n"
         "Comment=Start Ostrel when you log in\n"
         "Comment[zh_CN]=登录时启动 Ostrel\n"
         "TryExec=" +
         string_value(path) +
         "\n"
         "Exec=" +
         exec_value(path) +
         "\n"
         "Icon=" +
         std::string(product::kIdentifier) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::expected<bool, Error> enabled(const fs::path& entry) {
  std::ifstream in(entry, std::ios::binary);
  if (!in) {
    std::error_code ec;
    // Only a file known to be absent means off. If it exists but cannot be opened, or exists()
    // itself fails, the answer is an error.
    if (!fs::exists(entry, ec) && !ec)
      return false;
    return std::unexpected(Error{Code::read_failed, entry.string(), {}});
  }
  std::string line;
  bool in_main_group = false;
  while (std::getline(in, line)) {
    std::string text = trimmed(line);
    if (text.starts_with('[')) {
      // Other groups may hold the same keys, so the flag drops at each new header and returns only
      // for the main one.
      in_main_group = text == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group)
      continue;
    auto equals = text.find('=');
    if (equals == std::string::npos)
      continue;
    std::string key = trimmed(std::string_view(text).substr(0, equals));
    std::string value = trimmed(std::string_view(text).substr(equals + 1));
    // Values must match exactly: "Hidden = true" counts after trimming, "Hidden=True" does not.
    // The first match decides.
    if ((key == "Hidden" && value == "true") ||
        (key == "X-GNOME-Autostart-enabled" && value == "false")) {
      return false;
    }
  }
  // A file without either setting counts as on, even an empty one.
  return true;
}

std::expected<void, Error> enable(const fs::path& entry, const fs::path& program) {
  // Composed before the disk is touched, so an unsuitable program leaves no new folder behind.
  auto text = entry_text(program);
  if (!text)
    return std::unexpected(text.error());
  std::error_code ec;
  fs::create_directories(entry.parent_path(), ec);
  if (ec) {
    return std::unexpected(Error{Code::create_directory_failed, entry.parent_path().string(),
                                 ostrel::fs::os_error(ec.value())});
  }
  if (auto written = ostrel::fs::write_atomic(entry, *text); !written)
    return std::unexpected(
        Error{Code::write_failed, entry.string(), ostrel::fs::os_error(written.error())});
  return {};
}

std::expected<void, Error> disable(const fs::path& entry) {
  std::error_code ec;
  // A missing file sets no error, so disabling twice succeeds.
  fs::remove(entry, ec);
  if (ec)
    return std::unexpected(
        Error{Code::remove_failed, entry.string(), ostrel::fs::os_error(ec.value())});
  return {};
}

}  // namespace ostrel::autostart
