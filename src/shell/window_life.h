// The life of the windows' documents, written once for every platform. A window's view is
// built (at start, or again after its release), its document loads, and only then is a hidden
// window shown, drawn; events for a document that is not there yet are kept (kept_events.h) and
// handed over once it has loaded. A backend builds, destroys and orders in windows, reports what
// happened to them (built, loaded, failed, web process gone, hidden, released) and carries out
// the order this answers with.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "shell/kept_events.h"

namespace ostrel::shell {

// How a window is ordered in. A stronger request covers a weaker one: a focus asked for while
// the document loads is not lost to a plain show asked after it.
enum class ShowRequest { none, inactive, front, focus };

class WindowLives {
 public:
  // Knows the windows of the app's configuration (app_config.h), all without a document.
  WindowLives();

  // A view was built for the window, or its web process died and the view reloads: its
  // document is loading.
  void loading(std::string_view label);

  // A show asked for: the order to carry out now, or none while a hidden window's document
  // loads (the show then waits for loaded()). A window on screen is ordered in at once.
  [[nodiscard]] ShowRequest show(std::string_view label, ShowRequest how, bool on_screen);

  // The window was hidden: a show still waiting for the document is forgotten.
  void hidden(std::string_view label);

  struct Loaded {
    std::vector<KeptEvent> kept;  // to hand to the new document, in order
    ShowRequest show = ShowRequest::none;
  };
  // The document has loaded: what was kept for it, and the show that waited.
  [[nodiscard]] Loaded loaded(std::string_view label);

  // The document failed to load: a show that waited goes ahead, so that the window asked for
  // is still there to close or retry; events keep waiting for a document.
  [[nodiscard]] ShowRequest failed(std::string_view label);

  // Whether a window's view may be released: hidden, not minimised (still the user's), and
  // no show waiting for it.
  [[nodiscard]] bool may_release(std::string_view label, bool on_screen, bool minimised) const;

  // The view is gone; the window is built again, reloading, when it is needed.
  void released(std::string_view label);

  // An event for the window's document: true when there is a loaded document to send it to
  // now; otherwise it is kept if it is of a kept kind, and dropped for a window we do not have.
  [[nodiscard]] bool deliver_now(std::string_view label, std::string_view event,
                                 const nlohmann::json& payload);

  [[nodiscard]] bool has_document(std::string_view label) const;

 private:
  struct Life {
    std::string label;
    bool document = false;  // loaded and not lost since
    ShowRequest waiting = ShowRequest::none;
  };
  Life* find(std::string_view label);
  const Life* find(std::string_view label) const;

  std::vector<Life> lives_;
  KeptEvents kept_;
};

}  // namespace ostrel::shell
