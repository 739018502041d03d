/*
 * Covers the path from raw model inputs to catalog text and back. normalize_models cleans and
 * orders the inputs, build_catalog renders that list as JSON, and read_catalog recovers the slugs
 * from such a text. The tests of these steps work in memory, while the write_catalog test works on
 * real files and a link in the folder its fixture provides. Texts are parsed into ordered_json
 * where key order matters and into plain json where it does not.
 */
#include "codex_config/catalog.h"

#include <nlohmann/json.hpp>

#include "codex_config/embedded_texts.h"
#include "codex_config/errors.h"
#include "codex_config/file_names.h"
#include "codex_config/models.h"
#include "support/temp_home.h"

namespace ostrel::codex_config {
namespace {

using Catalog = ostrel::testing::TempHome;

// The parameters put order before modality, but the aggregate ends with modality and then order,
// so input("z", 1) sets the order and leaves the modality unset.
CodexCatalogModelInput input(std::string slug, std::optional<std::int32_t> order = std::nullopt,
                             std::optional<std::string> modality = std::nullopt) {
  return {std::move(slug), std::nullopt, std::nullopt, std::move(modality), order};
}

std::vector<std::string> slugs(const std::vector<NormalizedModel>& models) {
  std::vector<std::string> out;
  for (const auto& m : models)
    out.push_back(m.slug);
  return out;
}

// Keys come out in byte order at every depth.
void expect_sorted_keys(const nlohmann::ordered_json& value) {
  if (value.is_object()) {
    // Starting from an empty string lets the first key pass, and the strict comparison below also
    // fails on a repeated key. The value has to be ordered_json, because plain json sorts its keys
    // and would hide a wrong order.
    std::string previous;
    for (const auto& [key, item] : value.items()) {
      EXPECT_LT(previous, key);
      previous = key;
      expect_sorted_keys(item);
    }
  } else if (value.is_array()) {
    for (const auto& item : value)
      expect_sorted_keys(item);
  }
}

TEST(NormalizeModels, TrimsDropsDuplicatesAndSortsStably) {
  // " a " trims to "a" and so makes the second input a duplicate, while "A" differs in case and
  // stays. "A" sorts before "a" in byte order, so its place at the end shows that slugs are not
  // sorted by name.
  EXPECT_EQ(slugs(normalize_models({input(" a "), input("a", -5), input("A")})),
            (std::vector<std::string>{"a", "A"}));
  // An input without an order ranks between -1 and 1, and equal ranks keep their input order: x
  // before y, and z before w.
  EXPECT_EQ(slugs(normalize_models(
                {input("x"), input("y"), input("first", -1), input("z", 1), input("w", 1)})),
            (std::vector<std::string>{"first", "x", "y", "z", "w"}));

  // Slugs that are blank after trimming are dropped, and a list left empty becomes one default
  // model with order 0.
  auto fallback = normalize_models({input("  "), input("")});
  ASSERT_EQ(fallback.size(), 1u);
  EXPECT_EQ(fallback[0], (NormalizedModel{"vindle-code", "vindle-code", std::nullopt, 0, false}));
}

TEST(NormalizeModels, NamesDescriptionsAndImageInput) {
  auto models = normalize_models({
      {"m", "   ", " \tabout it ", std::nullopt, std::nullopt},
      input("GPT-VISION-1"),
      input("image-vision", std::nullopt, "text"),
      input("plain", std::nullopt, "MultiModal"),
      input("spaced", std::nullopt, " multimodal"),
  });
  EXPECT_EQ(models[0].display_name, "m");
  EXPECT_EQ(models[0].description, "about it");
  EXPECT_FALSE(models[0].image_input);
  // Without a modality the slug decides, whatever its case. A given modality wins over the slug,
  // so "image-vision" with "text" takes no images. The modality ignores case but is not trimmed,
  // which is why " multimodal" does not count.
  EXPECT_TRUE(models[1].image_input);
  EXPECT_FALSE(models[2].image_input);
  EXPECT_TRUE(models[3].image_input);
  EXPECT_FALSE(models[4].image_input);

  // The stored form normalises to the same list.
  std::vector<CodexCatalogModelInput> stored;
  // The stored form must carry the image decision explicitly. Otherwise "image-vision", which is
  // false here, would turn true from its slug on the second pass.
  for (const auto& m : models)
    stored.push_back(to_model_input(m));
  EXPECT_EQ(normalize_models(stored), models);
}

TEST(BuildCatalog, RendersEveryEntryFromTheTemplate) {
  auto text = build_catalog(normalize_models({
      {"b", "图像模型", std::nullopt, "multimodal", 2},
      {"a", std::nullopt, "Fast \"one\"", std::nullopt, 1},
  }));
  // The streamed message is evaluated just when the assertion fails, so error() is not called on a
  // result that holds a value.
  ASSERT_TRUE(text) << message(text.error());
  EXPECT_TRUE(text->starts_with(
      "{\n  \"models\": [\n    {\n      \"apply_patch_tool_type\": \"freeform\",\n"));
  EXPECT_TRUE(text->ends_with("}\n"));
  EXPECT_NE(text->find("\"display_name\": \"图像模型\""), std::string::npos);
  EXPECT_NE(text->find("\"description\": \"Fast \\\"one\\\"\""), std::string::npos);

  auto catalog = nlohmann::ordered_json::parse(*text);
  expect_sorted_keys(catalog);
  const auto& entries = catalog["models"];
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["slug"], "a");
  // Priority is the position in the sorted list, counted from 1. It agrees with the order here,
  // but the fallback model has order 0 and priority 1.
  EXPECT_EQ(entries[0]["priority"], 1);
  EXPECT_EQ(entries[0]["display_name"], "a");
  EXPECT_EQ(entries[0]["input_modalities"], nlohmann::ordered_json::array({"text"}));
  EXPECT_EQ(entries[1]["slug"], "b");
  EXPECT_EQ(entries[1]["priority"], 2);
  EXPECT_EQ(entries[1]["description"], "Ostrel · 图像模型");
  EXPECT_EQ(entries[1]["input_modalities"], nlohmann::ordered_json::array({"text", "image"}));
  EXPECT_EQ(entries[1]["truncation_policy"],
            nlohmann::ordered_json::parse(R"({"limit": 16384, "mode": "tokens"})"));
  EXPECT_EQ(entries[1]["context_window"], 1048576);
  EXPECT_EQ(entries[1]["comp_hash"], "3000");
  EXPECT_EQ(entries[1]["supported_reasoning_levels"].size(), 3u);
  // Pins the number of members in an entry, so adding or removing a key in the template means
  // changing this count too.
  EXPECT_EQ(entries[1].size(), 39u);

  const std::string instructions(embedded::base_instructions());
  EXPECT_GT(instructions.size(), 4000u);
  EXPECT_EQ(entries[0]["base_instructions"], instructions);
  EXPECT_EQ(entries[0]["model_messages"]["instructions_template"], instructions);
}

// The catalog is spliced together from pre-rendered entries; it must be exactly what
// rendering the whole tree gives.
TEST(BuildCatalog, EqualsTheRenderingOfTheWholeTree) {
  // The values hold a quote, a backslash, a tab, a newline and a control byte, which JSON must
  // escape, and 0x7f, which dump() leaves as it is.
  const auto models = normalize_models({
      {"q\"uote\\s", "名字\t", "line\nbreak", "multimodal", 3},
      {"ctl\x01"
       "x",
       std::nullopt, std::nullopt, std::nullopt, 1},
      {"vision-9", std::nullopt, "\x7f", std::nullopt, 2},
  });
  // Plain json keeps object keys sorted, so dump() gives the expected key order without further
  // work.
  nlohmann::json base = nlohmann::json::parse(embedded::model_template());
  const std::string instructions(embedded::base_instructions());
  base["base_instructions"] = instructions;
  base["model_messages"]["instructions_template"] = instructions;
  nlohmann::json entries = nlohmann::json::array();
  int priority = 1;
  for (const NormalizedModel& model : models) {
    nlohmann::json entry = base;
    entry["slug"] = model.slug;
    entry["display_name"] = model.display_name;
    entry["description"] = model.description.value_or("Ostrel · " + model.display_name);
    entry["priority"] = priority++;
    entry["input_modalities"] = model.image_input ? nlohmann::json::array({"text", "image"})
                                                  : nlohmann::json::array({"text"});
    entries.push_back(entry);
  }
  const nlohmann::json whole{{"models", entries}};
  EXPECT_EQ(build_catalog(models).value(), whole.dump(2) + "\n");
}

TEST(BuildCatalog, TheFallbackModelGetsTheDefaultDescription) {
  auto catalog = nlohmann::json::parse(build_catalog(normalize_models({})).value());
  ASSERT_EQ(catalog["models"].size(), 1u);
  EXPECT_EQ(catalog["models"][0]["slug"], "vindle-code");
  EXPECT_EQ(catalog["models"][0]["priority"], 1);
  EXPECT_EQ(catalog["models"][0]["description"], "Ostrel · vindle-code");
}

// What the writer writes, the reader reads back: the slugs in the catalog's order.
TEST(ReadCatalog, ReadsBackTheSlugsOfWhatWasBuilt) {
  auto built =
      build_catalog(normalize_models({{"b-model", std::nullopt, std::nullopt, std::nullopt, 2},
                                      {"a-model", "A", std::nullopt, "multimodal", 1}}));
  ASSERT_TRUE(built) << message(built.error());
  auto read = read_catalog(*built);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->slugs, (std::vector<std::string>{"a-model", "b-model"}));
  EXPECT_EQ(read->entries, 2u);
}

TEST(ReadCatalog, TellsNoCatalogFromEntriesWithoutASlug) {
  // Without slugs a case expects no catalog at all, whereas an empty list expects a catalog with
  // no entries. In the last case entries counts all five array elements, though two of them yield
  // a slug.
  const struct {
    std::string text;
    std::optional<std::vector<std::string>> slugs;
    std::size_t entries;
  } cases[] = {
      {"", std::nullopt, 0},
      {"[]", std::nullopt, 0},
      {R"({"model": []})", std::nullopt, 0},
      {R"({"models": {}})", std::nullopt, 0},
      {R"({"models": []})", std::vector<std::string>{}, 0},
      {R"({"models": [{"slug": "a"}, {"slug": 3}, "b", {}, {"slug": "c"}]})",
       std::vector<std::string>{"a", "c"}, 5},
  };
  for (const auto& c : cases) {
    auto read = read_catalog(c.text);
    EXPECT_EQ(read.has_value(), c.slugs.has_value()) << c.text;
    if (read && c.slugs) {
      EXPECT_EQ(read->slugs, *c.slugs) << c.text;
      EXPECT_EQ(read->entries, c.entries) << c.text;
    }
  }
}

TEST_F(Catalog, WritingRemovesTheEarlierNameAndGivesTheResolvedPath) {
  put(root / "real" / legacy_catalog_file, "old");
  std::filesystem::create_symlink(root / "real", home);
  auto path = write_catalog(home, "{}\n");
  ASSERT_TRUE(path) << message(path.error());
  // The root is made canonical as well, since the temporary folder may itself lie behind a link.
  EXPECT_EQ(*path, (std::filesystem::canonical(root) / "real" / catalog_file).string());
  EXPECT_EQ(bytes_of(root / "real" / catalog_file), "{}\n");
  EXPECT_FALSE(std::filesystem::exists(root / "real" / legacy_catalog_file));

  // A relative home is made absolute against the current folder.
  std::filesystem::current_path(root);
  // The current folder belongs to the whole process. "codex" is expected to lead through the link
  // made above, so the result is again under "real".
  EXPECT_EQ(write_catalog("codex", "{}\n").value(),
            (std::filesystem::canonical(root) / "real" / catalog_file).string());
}

}  // namespace
}  // namespace ostrel::codex_config
