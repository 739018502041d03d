/*
 * Builds the JavaScript that the shell hands to its pages: two embedded scripts with a placeholder
 * filled in, and a one-line call that delivers an event. Values go in as JSON literals, so quotes
 * and backslashes inside them are escaped and cannot end a literal early.
 */
#include "shell/bridge_script.h"

#include <nlohmann/json.hpp>

#include "shell/app_config.h"
#include "shell/embedded_files.h"

namespace ostrel::shell {

std::string bridge_script_for(std::string_view label, PageLoad load,
                              const nlohmann::ordered_json& view_state) {
  const EmbeddedFile* file = find_embedded(shell_resources(), "bridge.js");
  std::string script(file->bytes);
  // A view_state left at its default becomes JSON null.
  nlohmann::json settings{{"label", label},
                          {"apiBase", product::api_base()},
                          {"version", std::string(product::version())},
                          {"reloaded", load == PageLoad::reload},
                          {"viewState", nlohmann::json(view_state)}};
  static constexpr std::string_view placeholder = "__OSTREL_SETTINGS__";
  // The placeholder is the script's last argument: replace that one, not the mention above.
  if (auto at = script.rfind(placeholder); at != std::string::npos) {
    // Invalid UTF-8 is written as the replacement character; the default handler would throw
    // instead.
    script.replace(at, placeholder.size(),
                   settings.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
  }
  return script;
}

// The && guard makes the script do nothing in a document without the bridge function. Event "x"
// with payload 1 ends in ("x",1) when live and ("x",1,true) when kept.
std::string emit_script(std::string_view event, const nlohmann::json& payload, EmitKind kind) {
  using nlohmann::json;
  const auto replace = json::error_handler_t::replace;
  // Event name and payload go in as JSON literals; ASCII-only output keeps the
  // script free of line separators.
  return "window.__OSTREL_EMIT__&&window.__OSTREL_EMIT__(" +
         json(std::string(event)).dump(-1, ' ', true, replace) + "," +
         payload.dump(-1, ' ', true, replace) + (kind == EmitKind::kept ? ",true)" : ")");
}

std::string bridge_channel_script() {
  std::string script(find_embedded(shell_resources(), "bridge_channel.js")->bytes);
  static constexpr std::string_view placeholder = "__OSTREL_PAGE_ORIGIN__";
  // The dump supplies the quotes around the origin.
  if (auto at = script.rfind(placeholder); at != std::string::npos)
    script.replace(at, placeholder.size(), nlohmann::json(kPageOrigin).dump());
  return script;
}

}  // namespace ostrel::shell
