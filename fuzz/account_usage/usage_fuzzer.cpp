// The service's usage record, as `ostrel usage` and the doctor read it: any JSON
// text through the meter's rules and the token-count text. The meter must hold its
// own promises whatever the service sends (a percentage of 0 to 100, a known text).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "account_usage/meter.h"
#include "json/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ostrel::account_usage;
  auto value =
      ostrel::json::parse_value(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value)
    return 0;
  const UsageMeter meter = compute_usage_meter(*value);
  if (meter.percent < 0 || meter.percent > 100 || meter.display_percent.empty())
    std::abort();
  for (double n : {meter.used, meter.quota, meter.remaining}) {
    if (format_token_count(n).empty())
      std::abort();
  }
  if (value->is_object()) {
    for (const auto& [key, member] : value->items())
      (void)format_token_count(read_number(member));
  }
  return 0;
}
