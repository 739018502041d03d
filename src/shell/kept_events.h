// Events that must reach a window's document even when it has none at the moment (its
// view released while hidden, or still loading): the result of a tray action, which
// the status line shows when the window comes back. The last of each kind is kept per
// window and handed over once its document has loaded.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::shell {

// Whether the last `event` is kept for a window that has no document to hear it.
[[nodiscard]] bool is_kept_event(std::string_view event);

struct KeptEvent {
  std::string event;
  nlohmann::json payload;
};

class KeptEvents {
 public:
  // Keeps `event` for `label` if it is one of the kept kinds, replacing an earlier one
  // of its kind; anything else is dropped, as for a window that was never built.
  void keep(std::string_view label, std::string_view event, const nlohmann::json& payload);

  // Takes what was kept for `label`, in the order the events were last sent.
  [[nodiscard]] std::vector<KeptEvent> take(std::string_view label);

 private:
  struct Entry {
    std::string label;
    KeptEvent kept;
  };
  std::vector<Entry> entries_;
};

}  // namespace ostrel::shell
