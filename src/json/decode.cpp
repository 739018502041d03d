/*
 * Turns Nodes into plain C++ values and describes what was wrong when one does not fit. The
 * accessors check the kind first and the range second, and their errors share one wording of what
 * was found and what was expected. For objects, ObjectFields::read collects the known members
 * once; the caller then asks find() for each field and builds the error with missing() where a
 * required one is absent.
 */
#include "json/decode.h"

#include <algorithm>
#include <limits>

#include "json/reader.h"

namespace ostrel::json {
namespace {

// Only the quote and the backslash are escaped, so a"b becomes "a\"b"; other characters, line
// breaks included, pass through as they are.
std::string in_quotes(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\')
      out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string unexpected_of(const Node& node) {
  switch (node.kind) {
    case Node::Kind::null:
      return "null";
    case Node::Kind::boolean:
      return std::string("boolean `") + (node.boolean ? "true" : "false") + "`";
    case Node::Kind::integer:
      return "integer `" + std::to_string(node.integer) + "`";
    case Node::Kind::unsigned_integer:
      return "integer `" + std::to_string(node.unsigned_integer) + "`";
    case Node::Kind::floating:
      // The literal is printed, not the double, so 1.50 appears as it was written.
      return "floating point `" + node.text + "`";
    case Node::Kind::string:
      return "string " + in_quotes(node.text);
    case Node::Kind::array:
      return "sequence";
    case Node::Kind::object:
      return "map";
  }
  return "value";
}

// For a number of an accepted kind that is out of range; a wrong kind goes to invalid_type.
Error invalid_value(const Node& node, std::string_view expected) {
  return Error{Code::invalid_value, position_text(node.end),
               unexpected_of(node) + ", expected " + std::string(expected)};
}

}  // namespace

Error invalid_type(const Node& node, std::string_view expected) {
  return Error{Code::invalid_type, position_text(node.end),
               unexpected_of(node) + ", expected " + std::string(expected)};
}

Error duplicate_field(const Member& member) {
  return Error{Code::duplicate_field, position_text(member.key_end), member.key};
}

std::expected<std::string, Error> as_string(const Node& node) {
  if (node.kind != Node::Kind::string)
    return std::unexpected(invalid_type(node, "a string"));
  return node.text;
}

std::expected<std::optional<std::string>, Error> as_optional_string(const Node& node) {
  // Null is a success that holds an empty optional, distinct from the failure other kinds give.
  if (node.kind == Node::Kind::null)
    return std::optional<std::string>{};
  if (node.kind != Node::Kind::string)
    return std::unexpected(invalid_type(node, "a string"));
  return std::optional<std::string>{node.text};
}

std::expected<bool, Error> as_bool(const Node& node) {
  if (node.kind != Node::Kind::boolean)
    return std::unexpected(invalid_type(node, "a boolean"));
  return node.boolean;
}

// Integers come in two kinds, signed and unsigned, and both are accepted as long as the value
// fits: 4294967295 passes, 4294967296 and -1 are invalid_value. A floating-point number is
// invalid_type even when it is whole, such as 1.0.
std::expected<std::uint32_t, Error> as_u32(const Node& node) {
  constexpr auto max = std::numeric_limits<std::uint32_t>::max();
  switch (node.kind) {
    case Node::Kind::unsigned_integer:
      if (node.unsigned_integer > max)
        return std::unexpected(invalid_value(node, "u32"));
      return static_cast<std::uint32_t>(node.unsigned_integer);
    case Node::Kind::integer:
      if (node.integer < 0 || static_cast<std::uint64_t>(node.integer) > max) {
        return std::unexpected(invalid_value(node, "u32"));
      }
      return static_cast<std::uint32_t>(node.integer);
    default:
      return std::unexpected(invalid_type(node, "u32"));
  }
}

std::expected<std::optional<std::int32_t>, Error> as_optional_i32(const Node& node) {
  constexpr auto min = std::numeric_limits<std::int32_t>::min();
  constexpr auto max = std::numeric_limits<std::int32_t>::max();
  switch (node.kind) {
    case Node::Kind::null:
      return std::optional<std::int32_t>{};
    case Node::Kind::integer:
      if (node.integer < min || node.integer > max) {
        return std::unexpected(invalid_value(node, "i32"));
      }
      return std::optional<std::int32_t>{static_cast<std::int32_t>(node.integer)};
    case Node::Kind::unsigned_integer:
      // The cast keeps the comparison unsigned on both sides; 2147483647 is the largest value that
      // passes.
      if (node.unsigned_integer > static_cast<std::uint64_t>(max)) {
        return std::unexpected(invalid_value(node, "i32"));
      }
      return std::optional<std::int32_t>{static_cast<std::int32_t>(node.unsigned_integer)};
    default:
      return std::unexpected(invalid_type(node, "i32"));
  }
}

// The result borrows: it points at the values inside `object` and views the text behind `names`,
// so both must outlive it. A name that is absent is no error here.
std::expected<ObjectFields, Error> ObjectFields::read(
    const Node& object, std::initializer_list<std::string_view> names) {
  if (object.kind != Node::Kind::object) {
    return std::unexpected(invalid_type(object, "an object"));
  }
  ObjectFields fields;
  fields.end_ = object.end;
  for (const Member& member : object.members) {
    auto known = std::find(names.begin(), names.end(), member.key);
    if (known == names.end())
      continue;
    // The fields gathered so far double as the record of keys seen, so repeats of unknown keys go
    // unnoticed.
    if (fields.find(*known) != nullptr) {
      return std::unexpected(duplicate_field(member));
    }
    fields.fields_.push_back(Field{*known, &member.value});
  }
  return fields;
}

const Node* ObjectFields::find(std::string_view name) const {
  for (const Field& field : fields_) {
    if (field.name == name)
      return field.value;
  }
  return nullptr;
}

// An absent field has no place of its own, so the error points at the end of the object.
Error ObjectFields::missing(std::string_view name) const {
  return Error{Code::missing_field, position_text(end_), std::string(name)};
}

}  // namespace ostrel::json
