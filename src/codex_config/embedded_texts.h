// Texts built into the program from files of the source tree (see embed_texts.cmake).
#pragma once

#include <string_view>

namespace ostrel::codex_config::embedded {

std::string_view model_template();     // model_template.json
std::string_view base_instructions();  // base_instructions.md
std::string_view skill_md();           // skill/SKILL.md
std::string_view skill_script();       // skill/scripts/image2-generate.mjs
std::string_view skill_agent();        // skill/agents/openai.yaml

}  // namespace ostrel::codex_config::embedded
