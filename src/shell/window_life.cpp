/*
 * Answers, for each configured window, whether a show or an event can go through now or has to
 * wait for the document. show() and deliver_now() hold back what comes too early, loaded() hands
 * both over, and failed() hands over only the show. A label outside the configuration changes
 * nothing.
 */
#include "shell/window_life.h"

#include <algorithm>
#include <utility>

#include "shell/app_config.h"

namespace ostrel::shell {

WindowLives::WindowLives() {
  // The list is filled only here, so the pointers find() returns stay valid.
  for (const auto& config : kWindows)
    lives_.push_back({std::string(config.label)});
}

WindowLives::Life* WindowLives::find(std::string_view label) {
  const auto it = std::ranges::find(lives_, label, &Life::label);
  return it == lives_.end() ? nullptr : &*it;
}

const WindowLives::Life* WindowLives::find(std::string_view label) const {
  const auto it = std::ranges::find(lives_, label, &Life::label);
  return it == lives_.end() ? nullptr : &*it;
}

void WindowLives::loading(std::string_view label) {
  if (Life* life = find(label))
    life->document = false;
}

ShowRequest WindowLives::show(std::string_view label, ShowRequest how, bool on_screen) {
  Life* life = find(label);
  if (life == nullptr)
    return ShowRequest::none;
  if (life->document || on_screen)
    return how;
  // The enumerators are declared from weakest to strongest: with front waiting, a later inactive
  // leaves front.
  life->waiting = std::max(life->waiting, how);
  return ShowRequest::none;
}

void WindowLives::hidden(std::string_view label) {
  if (Life* life = find(label))
    life->waiting = ShowRequest::none;
}

WindowLives::Loaded WindowLives::loaded(std::string_view label) {
  Life* life = find(label);
  if (life == nullptr)
    return {};
  life->document = true;
  // The exchange clears the waiting show, so a later reload does not order the window in again.
  return {kept_.take(label), std::exchange(life->waiting, ShowRequest::none)};
}

ShowRequest WindowLives::failed(std::string_view label) {
  Life* life = find(label);
  // The document flag stays false, so later events are still held back.
  return life == nullptr ? ShowRequest::none : std::exchange(life->waiting, ShowRequest::none);
}

bool WindowLives::may_release(std::string_view label, bool on_screen, bool minimised) const {
  const Life* life = find(label);
  return life != nullptr && !on_screen && !minimised && life->waiting == ShowRequest::none;
}

void WindowLives::released(std::string_view label) {
  // Everything but the label goes back to its defaults; kept_ is not touched.
  if (Life* life = find(label))
    *life = Life{life->label};
}

bool WindowLives::deliver_now(std::string_view label, std::string_view event,
                              const nlohmann::json& payload) {
  const Life* life = find(label);
  if (life == nullptr)
    return false;
  if (life->document)
    return true;
  kept_.keep(label, event, payload);
  return false;
}

bool WindowLives::has_document(std::string_view label) const {
  const Life* life = find(label);
  return life != nullptr && life->document;
}

}  // namespace ostrel::shell
