// Who we are and which service we talk to: the build's settings, read in one place.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace ostrel::product {

inline constexpr std::string_view kProductName = "Ostrel";
inline constexpr std::string_view kIdentifier = "com.ostrel.desktop";

// The running version.
[[nodiscard]] std::string_view version();

// The service base URL. A dev build lets OSTREL_API_BASE from the environment
// override the compiled-in one so it can talk to the dev service.
[[nodiscard]] std::string api_base();

// A wait of the app's own (a timer, a settle time). A dev build lets the environment
// variable `name` give it in milliseconds (a positive whole number), so that whole-app tests need
// not wait minutes.
[[nodiscard]] std::chrono::milliseconds dev_wait(const char* name, std::chrono::milliseconds wait);

}  // namespace ostrel::product
