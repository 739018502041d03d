// The "gpt-image2" skill that lets Codex draw and edit images through the service.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "codex_config/error.h"

namespace ostrel::codex_config {

// The skill folder inside the Codex home.
[[nodiscard]] std::filesystem::path image_skill_dir(const std::filesystem::path& home);

// Writes SKILL.md, scripts/image2-generate.mjs and agents/openai.yaml, and removes
// the files of earlier versions. Other files in the folder stay.
[[nodiscard]] std::expected<void, Error> install_image2_skill(const std::filesystem::path& home);

}  // namespace ostrel::codex_config
