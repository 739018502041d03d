/*
 * Checks how a parsed JSON list becomes model inputs: what is refused and with which position, and
 * what is tolerated.
 */
#include "codex_config/model_input.h"

#include <gtest/gtest.h>

#include "json/errors.h"
#include "json/reader.h"

namespace ostrel::codex_config {
namespace {

// A text that does not parse fails the test, but an empty node is still returned so that the
// caller does not dereference an error.
json::Node node_of(const std::string& text) {
  auto node = json::parse(text);
  EXPECT_TRUE(node) << node.error();
  return node ? *node : json::Node{};
}

// The first fault of a list is the refusal, by the reader's code and where it is.
TEST(ModelList, RefusalsNameTheFaultAndWhereItIs) {
  using json::Code;
  // Columns count from 1 and point at the last character of what is wrong: {"slug": "a"} is 13
  // characters long, so the fault is at column 13. 2147483648 is 2^31, one more than an i32 holds.
  const struct {
    std::string text;
    json::Error error;
  } cases[] = {
      {R"({"slug": "a"})", {Code::invalid_type, "line 1 column 13", "map, expected a sequence"}},
      {R"([{"slug": "a"}, {"displayName": "b"}])",
       {Code::missing_field, "line 1 column 36", "slug"}},
      {R"([{"slug": "a", "slug": "b"}])", {Code::duplicate_field, "line 1 column 21", "slug"}},
      {R"([{"slug": 1}])",
       {Code::invalid_type, "line 1 column 11", "integer `1`, expected a string"}},
      {R"([{"slug": "a", "modality": false}])",
       {Code::invalid_type, "line 1 column 32", "boolean `false`, expected a string"}},
      {R"([{"slug": "a", "sortOrder": 2147483648}])",
       {Code::invalid_value, "line 1 column 38", "integer `2147483648`, expected i32"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto models = decode_model_list(node_of(c.text));
    ASSERT_FALSE(models);
    EXPECT_EQ(models.error(), c.error);
  }
}

TEST(ModelList, KeysInAnyOrderUnknownOnesSkippedNullsAbsent) {
  auto models = decode_model_list(node_of(
      R"([{"sortOrder": -3, "x": {"y": [1]}, "slug": "a", "displayName": null}, {"slug": "b"}])"));
  ASSERT_TRUE(models) << models.error();
  ASSERT_EQ(models->size(), 2u);
  // The null displayName reads like an absent one, and the nested value under "x" is skipped
  // whole.
  EXPECT_EQ((*models)[0],
            (CodexCatalogModelInput{"a", std::nullopt, std::nullopt, std::nullopt, -3}));
  EXPECT_EQ((*models)[1].slug, "b");
}

}  // namespace
}  // namespace ostrel::codex_config
