// Decoding helpers over a Node: typed accessors and a reader for objects with a fixed
// set of fields. Their failures are invalid_type, invalid_value, missing_field and
// duplicate_field, at the position of the value when it is known.
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.h"
#include "json/node.h"

namespace ostrel::json {

[[nodiscard]] Error invalid_type(const Node& node, std::string_view expected);
// The error for an object member whose key an earlier member already has.
[[nodiscard]] Error duplicate_field(const Member& member);

[[nodiscard]] std::expected<std::string, Error> as_string(const Node& node);
[[nodiscard]] std::expected<std::optional<std::string>, Error> as_optional_string(const Node& node);
[[nodiscard]] std::expected<bool, Error> as_bool(const Node& node);
[[nodiscard]] std::expected<std::uint32_t, Error> as_u32(const Node& node);
[[nodiscard]] std::expected<std::optional<std::int32_t>, Error> as_optional_i32(const Node& node);

// The known fields of one object. Unknown keys are skipped; a known key given twice
// is an error at the second occurrence.
class ObjectFields {
 public:
  [[nodiscard]] static std::expected<ObjectFields, Error> read(
      const Node& object, std::initializer_list<std::string_view> names);

  // The value of a field, or nullptr when it is absent.
  [[nodiscard]] const Node* find(std::string_view name) const;
  // The error for a required field that is absent.
  [[nodiscard]] Error missing(std::string_view name) const;

 private:
  struct Field {
    std::string_view name;
    const Node* value;
  };
  std::vector<Field> fields_;
  Position end_;
};

}  // namespace ostrel::json
