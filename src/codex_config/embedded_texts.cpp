#include "codex_config/embedded_texts.h"

namespace ostrel::codex_config::embedded {
namespace {

// The build embeds every one of these names, so the look-up cannot miss.
std::string_view text(std::string_view name) {
  return embed::find_embedded(built_in_texts(), name)->bytes;
}

}  // namespace

std::string_view model_template() {
  return text("model_template.json");
}

std::string_view base_instructions() {
  return text("base_instructions.md");
}

std::string_view skill_md() {
  return text("SKILL.md");
}

std::string_view skill_script() {
  return text("scripts/image2-generate.mjs");
}

std::string_view skill_agent() {
  return text("agents/openai.yaml");
}

}  // namespace ostrel::codex_config::embedded
