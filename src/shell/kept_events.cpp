/*
 * Holds events for windows that cannot hear them yet, as one flat list in sending order. Keeping
 * filters by kind and replaces the earlier entry; taking empties the list of one window's entries
 * and leaves the others.
 */
#include "shell/kept_events.h"

#include <algorithm>
#include <array>

#include "surface/names.h"

namespace ostrel::shell {

bool is_kept_event(std::string_view event) {
  static constexpr std::array kKept = {surface::kConfigInstalledEvent, surface::kConfigClearedEvent,
                                       surface::kConfigErrorEvent, surface::kTrayUsageRefreshEvent};
  return std::ranges::find(kKept, event) != kKept.end();
}

void KeptEvents::keep(std::string_view label, std::string_view event,
                      const nlohmann::json& payload) {
  if (!is_kept_event(event))
    return;
  // Erased and appended rather than overwritten, so the order follows the latest sending: A, B, A
  // is taken as B, A.
  std::erase_if(entries_,
                [&](const Entry& e) { return e.label == label && e.kept.event == event; });
  entries_.push_back({std::string(label), {std::string(event), payload}});
}

std::vector<KeptEvent> KeptEvents::take(std::string_view label) {
  std::vector<KeptEvent> taken;
  std::erase_if(entries_, [&](Entry& e) {
    if (e.label != label)
      return false;
    // Moved out just before its entry is erased; a second take returns nothing until more is kept.
    taken.push_back(std::move(e.kept));
    return true;
  });
  return taken;
}

}  // namespace ostrel::shell
