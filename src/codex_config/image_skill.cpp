#include "codex_config/image_skill.h"

#include <system_error>

#include "codex_config/embedded_texts.h"
#include "codex_config/file_names.h"
#include "codex_config/home.h"
#include "codex_config/text_file.h"
#include "fs/os_error.h"

namespace ostrel::codex_config {

using ostrel::fs::os_error;

namespace {

std::expected<void, std::string> create_folder(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error)
    return std::unexpected("创建 " + path_text(path) + " 失败: " + os_error(error.value()));
  return {};
}

}  // namespace

std::filesystem::path image_skill_dir(const std::filesystem::path& home) {
  return home / skills_dir / skill_name;
}

std::expected<void, std::string> install_image2_skill(const std::filesystem::path& home) {
  const std::filesystem::path skill = image_skill_dir(home);
  const std::filesystem::path scripts = skill / "scripts";
  const std::filesystem::path agents = skill / "agents";
  if (auto created = create_folder(scripts); !created)
    return created;
  if (auto created = create_folder(agents); !created)
    return created;

  // Leftovers of earlier versions; failing to remove them does no harm.
  std::error_code ignored;
  std::filesystem::remove(scripts / "image2-generate.ps1", ignored);
  std::filesystem::remove_all(skill / "references", ignored);

  if (auto written = write_text(skill / "SKILL.md", embedded::skill_md()); !written) {
    return written;
  }
  if (auto written = write_text(scripts / "image2-generate.mjs", embedded::skill_script());
      !written) {
    return written;
  }
  return write_text(agents / "openai.yaml", embedded::skill_agent());
}

}  // namespace ostrel::codex_config
