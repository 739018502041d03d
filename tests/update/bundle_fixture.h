// A made-up Ostrel.app: an Info.plist and the first bytes of a Mach-O executable, which is
// all the bundle checks read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace ostrel::update::testing {

inline constexpr std::uint32_t kArm64 = 0x0100000c;
inline constexpr std::uint32_t kX86_64 = 0x01000007;

// A thin 64-bit Mach-O header for `cpu`, in the little-endian order both processors use.
inline std::string thin_macho(std::uint32_t cpu) {
  std::string head = "\xcf\xfa\xed\xfe";
  for (int i = 0; i < 4; ++i)
    head += static_cast<char>((cpu >> (8 * i)) & 0xff);
  return head + std::string(24, '\0');
}

inline std::string info_plist(std::string_view identifier, std::string_view executable) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleExecutable</key>
  <string>)" +
         std::string(executable) +
         R"(</string>
  <key>CFBundleIdentifier</key>
  <string>)" +
         std::string(identifier) +
         R"(</string>
</dict>
</plist>
)";
}

inline void write_bundle(const std::filesystem::path& app, std::string_view identifier,
                         std::string_view executable_head, std::string_view extra = "") {
  std::filesystem::create_directories(app / "Contents" / "MacOS");
  std::ofstream(app / "Contents" / "Info.plist", std::ios::binary)
      << info_plist(identifier, "Ostrel");
  std::ofstream(app / "Contents" / "MacOS" / "Ostrel", std::ios::binary)
      << executable_head << extra;
}

}  // namespace ostrel::update::testing
