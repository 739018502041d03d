// The command dispatcher: one table from command name to handler, shared by the
// desktop shell's bridge and the `ostrel call` command line. Portable code.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// A command answers with a JSON value or is rejected with a ready-to-show text.
// Answers keep their keys in the order the handler set them (the interface's
// records have a declared key order); a sorted nlohmann::json converts implicitly.
using CommandResult = std::expected<nlohmann::ordered_json, std::string>;
using Reply = std::function<void(CommandResult)>;

// Who is calling: the label of the window the page runs in ("main", "tray-panel"),
// or "cli" for the command line.
struct CallContext {
  std::string window_label;
};

// How a command runs. Configuration commands never overlap: the host runs every
// `serial` command one at a time, in order. `background` commands run concurrently
// and answer through the reply whenever they finish.
enum class CommandMode { serial, background };

class Dispatcher {
 public:
  using SerialHandler = std::function<CommandResult(const nlohmann::json& args)>;
  using BackgroundHandler =
      std::function<void(const nlohmann::json& args, const CallContext& ctx, Reply reply)>;

  void add_serial(std::string name, SerialHandler handler);
  void add_background(std::string name, BackgroundHandler handler);

  // The mode of a command, or nothing when the name is not one of ours. Names
  // match exactly, letter case included.
  [[nodiscard]] std::optional<CommandMode> mode_of(std::string_view name) const;

  // Runs a serial command on the calling thread. Precondition: mode_of(name) == serial.
  [[nodiscard]] CommandResult run_serial(std::string_view name, const nlohmann::json& args) const;

  // Starts a background command; it calls `reply` exactly once, from any thread.
  // Precondition: mode_of(name) == background.
  void start_background(std::string_view name, const nlohmann::json& args, const CallContext& ctx,
                        Reply reply) const;

  // Convenience for hosts without threads of their own (the command line): runs
  // any command and waits for its answer. Unknown names get `not_found_text`.
  [[nodiscard]] CommandResult call_and_wait(std::string_view name, const nlohmann::json& args,
                                            const CallContext& ctx) const;

  [[nodiscard]] static std::string not_found_text(std::string_view name);

 private:
  struct Entry {
    CommandMode mode;
    SerialHandler serial;
    BackgroundHandler background;
  };
  std::map<std::string, Entry, std::less<>> commands_;
};

// The argument-error text of the bridge, naming the key and the command, e.g.
// "invalid args `apiKey` for command `apply_codex_config`: missing required key apiKey".
[[nodiscard]] std::string argument_error(std::string_view command, std::string_view key,
                                         std::string_view reason);

}  // namespace ostrel
