/*
 * Takes one snapshot of the Codex home: the saved state, then config.toml, then auth.json,
 * stopping with an error at the first that cannot be read. OurPart compares by value, so two
 * snapshots show whether anything it records has changed.
 */
#include "codex_config/our_part.h"

#include "codex_config/auth.h"
#include "codex_config/config_edit.h"
#include "codex_config/file_names.h"
#include "codex_config/owned_settings.h"
#include "codex_config/state.h"
#include "fs/text_file.h"
#include "text/unicode.h"

namespace ostrel::codex_config {

std::expected<OurPart, Error> find_our_part(const std::filesystem::path& home) {
  auto state = load_state(home);
  if (!state)
    return std::unexpected(state.error());
  auto config = fs::read_text(home / config_file);
  if (!config)
    return std::unexpected(from_fs(std::move(config.error())));
  auto auth = fs::read_text(home / auth_file);
  if (!auth)
    return std::unexpected(from_fs(std::move(auth.error())));

  OurPart part;
  if (*state) {
    part.applied = (*state)->applied;
    part.api_key = (*state)->api_key;
  }
  // A failed parse is no error here: it clears config_readable and leaves the provider fields at
  // their defaults.
  if (*config && !text::is_blank(**config)) {
    auto document = toml::Document::parse(std::move(**config));
    part.config_readable = document.has_value();
    if (document) {
      part.model_provider = current_model_provider(*document);
      // Both spellings of the table count, a [model_providers.ostrel] header and an inline { ...
      // }.
      const toml::ItemKind table = document->kind(our_provider().path());
      part.provider_table =
          table == toml::ItemKind::standard_table || table == toml::ItemKind::inline_table;
    }
  }
  part.key_in_auth = *auth && auth_holds_key(**auth, part.api_key);
  return part;
}

}  // namespace ostrel::codex_config
