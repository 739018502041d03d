/*
 * Copies the built-in skill texts into the skill folder of the home. Folders come first, then the
 * leftovers go, then the three files are written; the first failure to create or write is returned
 * at once, and what was done before it stays.
 */
#include "codex_config/image_skill.h"

#include <string_view>

#include "codex_config/embedded_texts.h"
#include "codex_config/file_names.h"
#include "codex_config/home.h"
#include "fs/text_file.h"

namespace ostrel::codex_config {

namespace {

std::expected<void, Error> create_folder(const std::filesystem::path& path) {
  if (auto created = fs::create_directories(path); !created)
    return std::unexpected(
        Error{Code::create_folder_failed, path_text(path), created.error().detail});
  return {};
}

// Keeps the fs failure's own code, whereas create_folder reports its failures as
// create_folder_failed.
std::expected<void, Error> write_file(const std::filesystem::path& path, std::string_view text) {
  if (auto written = fs::write_text(path, text); !written)
    return std::unexpected(from_fs(std::move(written.error())));
  return {};
}

}  // namespace

std::filesystem::path image_skill_dir(const std::filesystem::path& home) {
  return home / skills_dir / skill_name;
}

std::expected<void, Error> install_image2_skill(const std::filesystem::path& home) {
  const std::filesystem::path skill = image_skill_dir(home);
  const std::filesystem::path scripts = skill / "scripts";
  const std::filesystem::path agents = skill / "agents";
  // Creating scripts also creates the skill folder above it, which SKILL.md needs further down.
  if (auto created = create_folder(scripts); !created)
    return created;
  if (auto created = create_folder(agents); !created)
    return created;

  // Leftovers of earlier versions; failing to remove them does no harm.
  std::error_code ignored;
  // These overloads hand a file system failure to the error code instead of throwing, so the
  // install goes on.
  std::filesystem::remove(scripts / "image2-generate.ps1", ignored);
  std::filesystem::remove_all(skill / "references", ignored);

  if (auto written = write_file(skill / "SKILL.md", embedded::skill_md()); !written)
    return written;
  if (auto written = write_file(scripts / "image2-generate.mjs", embedded::skill_script());
      !written)
    return written;
  return write_file(agents / "openai.yaml", embedded::skill_agent());
}

}  // namespace ostrel::codex_config
