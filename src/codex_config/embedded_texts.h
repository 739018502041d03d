// Texts built into the program from files of the source tree, byte for byte.
#pragma once

#include <span>
#include <string_view>

#include "embed/embedded_file.h"

namespace ostrel::codex_config::embedded {

// Every text below, by its file name (generated at build time).
[[nodiscard]] std::span<const embed::EmbeddedFile> built_in_texts();

std::string_view model_template();     // model_template.json
std::string_view base_instructions();  // base_instructions.md
std::string_view skill_md();           // skill/SKILL.md
std::string_view skill_script();       // skill/scripts/image2-generate.mjs
std::string_view skill_agent();        // skill/agents/openai.yaml

}  // namespace ostrel::codex_config::embedded
