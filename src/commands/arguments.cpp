/*
 * Looks up a named argument and decodes it, turning either failure into a Rejection that names the
 * command and the key. The typed functions differ only in the JSON reader they hand to decoded,
 * which does the lookup, the decoding and the refusals.
 */
#include "commands/arguments.h"

#include "json/decode.h"
#include "json/messages.h"
#include "json/reader.h"

namespace ostrel::commands {
namespace {

// Decodes the value under `key` with one of the JSON module's typed readers.
template <typename Decode>
auto decoded(const Arguments& args, std::string_view command, std::string_view key, Decode decode)
    -> std::expected<typename decltype(decode(json::Node{}))::value_type, Rejection> {
  const nlohmann::ordered_json* value = find_argument(args, key);
  if (value == nullptr)
    return std::unexpected(argument_rejection(Code::missing_argument, command, key,
                                              "missing required key " + std::string(key)));
  auto result = decode(json::from_json(*value));
  if (!result)
    return std::unexpected(
        argument_rejection(Code::invalid_argument, command, key, json::message(result.error())));
  return *std::move(result);
}

}  // namespace

const nlohmann::ordered_json* find_argument(const Arguments& args, std::string_view key) {
  // Arguments that are not an object hold no keys, so a required argument is then refused as
  // missing, not as invalid.
  if (!args.is_object())
    return nullptr;
  auto it = args.find(key);
  // A key holding null still gives a pointer, to the null value; this keeps a missing key apart
  // from one of the wrong type. The pointer leads into args and lasts no longer than it does.
  return it == args.end() ? nullptr : &*it;
}

std::expected<std::string, Rejection> string_argument(const Arguments& args,
                                                      std::string_view command,
                                                      std::string_view key) {
  return decoded(args, command, key, [](const json::Node& n) { return json::as_string(n); });
}

std::expected<bool, Rejection> bool_argument(const Arguments& args, std::string_view command,
                                             std::string_view key) {
  return decoded(args, command, key, [](const json::Node& n) { return json::as_bool(n); });
}

std::expected<std::uint32_t, Rejection> u32_argument(const Arguments& args,
                                                     std::string_view command,
                                                     std::string_view key) {
  return decoded(args, command, key, [](const json::Node& n) { return json::as_u32(n); });
}

std::expected<std::optional<std::int32_t>, Rejection> optional_i32_argument(
    const Arguments& args, std::string_view command, std::string_view key) {
  // Absence is settled here because decoded would refuse it as missing_argument; a null that is
  // present goes on to the reader.
  if (find_argument(args, key) == nullptr)
    return std::optional<std::int32_t>{};
  return decoded(args, command, key, [](const json::Node& n) { return json::as_optional_i32(n); });
}

}  // namespace ostrel::commands
