// The table of commands that the page's bridge and the `ostrel call` command line
// reach by name. Generic: it knows no feature. A command is a plain function; the
// host that calls it decides the thread (see CommandMode).
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>

namespace ostrel::commands {

// Why a command was refused: the ready-to-show text, and for a module whose failures have
// codes, the failure's stable wire name ("update.signature_invalid") and the text without its
// heading, for a page that says what went wrong in its own words. A plain text converts
// implicitly, with no code.
struct Rejection {
  Rejection(std::string message) : text(std::move(message)) {}
  Rejection(const char* message) : text(message) {}
  Rejection(std::string wire_name, std::string message, std::string without_heading)
      : code(std::move(wire_name)), text(std::move(message)), detail(std::move(without_heading)) {}

  std::string code;
  std::string text;
  std::string detail;

  friend bool operator==(const Rejection&, const Rejection&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Rejection& rejection) {
    return out << rejection.text;
  }
};

// A command answers with a JSON value or is rejected.
// Answers keep their keys in the order the handler set them (the interface's
// records have a declared key order); a sorted nlohmann::json converts implicitly.
using CommandResult = std::expected<nlohmann::ordered_json, Rejection>;

// Who is calling and what the command may use of its host while it runs.
struct CallContext {
  // The label of the calling window ("main", "tray-panel"), or "cli".
  std::string window_label;
  // Sends an event to the calling window only; callable from the command's thread.
  std::function<void(std::string_view event, const nlohmann::json& payload)> emit_to_caller =
      [](std::string_view, const nlohmann::json&) {};
  // Set by the host when it shuts down: a long command gives up at its next check.
  const std::atomic<bool>* cancelled = nullptr;
};

// How a host runs a command. `serial` commands (the configuration operations and
// the restart) never overlap: the host runs them one at a time, in order.
// `background` commands run concurrently with everything else. `main_loop`
// commands (the shell's own: its stores, windows, opener) are quick and belong to
// the thread the call arrives on, where the host runs them at once.
enum class CommandMode { serial, background, main_loop };

// A command's named arguments: the caller's object with its keys in the order given
// (the store keeps a value as the page gave it).
using Arguments = nlohmann::ordered_json;

using Handler = std::function<CommandResult(const Arguments& args, const CallContext& ctx)>;

struct Command {
  CommandMode mode;
  Handler handler;
};

class CommandSet {
 public:
  void add(std::string name, CommandMode mode, Handler handler);

  // The command of that exact name (letter case included), or nullptr.
  [[nodiscard]] const Command* find(std::string_view name) const;

  // Runs the named command on the calling thread. Unknown names are refused as
  // `unknown_command`; a handler that throws as `handler_threw`, with the exception's text.
  [[nodiscard]] CommandResult call(std::string_view name, const Arguments& args,
                                   const CallContext& ctx) const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace ostrel::commands
