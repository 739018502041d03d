/*
 * Pins down how command arguments are read from JSON and how faults become a Rejection with a
 * code, a detail and a text. A table runs the same arguments through the string, u32 and optional
 * i32 readers, so the differences between them show side by side. The second test goes from an
 * Error to its Rejection directly, which covers the wording of faults that the readers do not
 * produce.
 */
#include "commands/arguments.h"

#include <gtest/gtest.h>

namespace ostrel::commands {
namespace {

using nlohmann::json;

// What a refusal says in short: its code, and the decoder's reason as the detail.
std::string refused(const Rejection& rejection) {
  return rejection.code + ": " + rejection.detail;
}

// Every command decodes its arguments here: one refusal per fault, whatever the
// command. Rows: the arguments, the decoder's reason or its value.
TEST(Arguments, OneRefusalPerFault) {
  const std::string missing = "commands.missing_argument: ";
  const std::string invalid = "commands.invalid_argument: ";
  struct Row {
    json args;
    // An empty text means that this reader must accept the arguments.
    std::string string_error, u32_error, i32_error;
  };
  // The optional i32 reader takes a missing key, a non-object and null as "not given", where the
  // other two refuse. A number can fail by type or by value: -1 has the wrong type for a string
  // but only a value out of range for u32, and 1.5 is refused by both integer readers instead of
  // being cut to 1.
  const Row rows[] = {
      {json::object(), "missing required key k", "missing required key k", ""},
      {json::array(), "missing required key k", "missing required key k", ""},
      {json{{"k", nullptr}}, "invalid type: null, expected a string",
       "invalid type: null, expected u32", ""},
      {json{{"k", 5}}, "invalid type: integer `5`, expected a string", "", ""},
      {json{{"k", -1}}, "invalid type: integer `-1`, expected a string",
       "invalid value: integer `-1`, expected u32", ""},
      {json{{"k", 4294967296}}, "invalid type: integer `4294967296`, expected a string",
       "invalid value: integer `4294967296`, expected u32",
       "invalid value: integer `4294967296`, expected i32"},
      {json{{"k", 1.5}}, "invalid type: floating point `1.5`, expected a string",
       "invalid type: floating point `1.5`, expected u32",
       "invalid type: floating point `1.5`, expected i32"},
      {json{{"k", "x"}}, "", "invalid type: string \"x\", expected u32",
       "invalid type: string \"x\", expected i32"},
  };
  // Derives the code from the reason, so the table need not repeat it: "missing required key k"
  // gets the missing_argument prefix, and the other reasons get invalid_argument.
  auto expected = [&](const std::string& reason) {
    if (reason.empty())
      return std::string();
    return (reason.starts_with("missing") ? missing : invalid) + reason;
  };
  for (const Row& row : rows) {
    auto text = string_argument(row.args, "c", "k");
    auto u32 = u32_argument(row.args, "c", "k");
    auto i32 = optional_i32_argument(row.args, "c", "k");
    EXPECT_EQ(text ? "" : refused(text.error()), expected(row.string_error)) << row.args;
    EXPECT_EQ(u32 ? "" : refused(u32.error()), expected(row.u32_error)) << row.args;
    EXPECT_EQ(i32 ? "" : refused(i32.error()), expected(row.i32_error)) << row.args;
  }
  // Success values are checked apart from the table, which looks at refusals. Null gives an empty
  // optional and not 0.
  EXPECT_EQ(optional_i32_argument(json{{"k", nullptr}}, "c", "k").value(), std::nullopt);
  EXPECT_EQ(optional_i32_argument(json{{"k", -7}}, "c", "k").value(), -7);
  // This is 2^32 - 1, the largest u32; the table refuses the next number, 4294967296.
  EXPECT_EQ(u32_argument(json{{"k", 4294967295}}, "c", "k").value(), 4294967295u);
}

// The catalogue: the one place the refusals' texts are held.
TEST(CommandMessages, Texts) {
  EXPECT_EQ(string_argument(nlohmann::json::object(), "apply_codex_config", "apiKey").error().text,
            "invalid args `apiKey` for command `apply_codex_config`: missing required key apiKey");
  struct Row {
    Error error;
    const char* code;
    const char* text;
  };
  // The fields of an Error are its code, subject and detail. An invalid_message with no detail
  // drops the colon as well, and handler_threw shows the detail alone, without the command "job".
  const Row rows[] = {
      {{Code::unknown_command, "store|keys", ""},
       "commands.unknown_command",
       "command store|keys not found"},
      {{Code::invalid_message, "main", ""}, "commands.invalid_message", "invalid bridge message"},
      {{Code::invalid_message, "main", "recursion limit exceeded at line 1 column 3"},
       "commands.invalid_message",
       "invalid bridge message: recursion limit exceeded at line 1 column 3"},
      {{Code::invalid_argument, "call", "EOF while parsing a value at line 1 column 0"},
       "commands.invalid_argument",
       "invalid args for command `call`: EOF while parsing a value at line 1 column 0"},
      {{Code::handler_threw, "job", "boom"}, "commands.handler_threw", "boom"},
  };
  for (const Row& row : rows) {
    // The namespace is needed because the variable being declared already hides the function of
    // the same name within its own initializer.
    const Rejection rejection = commands::rejection(row.error);
    EXPECT_EQ(rejection.code, row.code);
    EXPECT_EQ(rejection.text, row.text);
    // The detail is carried over unchanged, even where the text has it built in or it is empty.
    EXPECT_EQ(rejection.detail, row.error.detail);
  }
}

}  // namespace
}  // namespace ostrel::commands
