// The Codex home's files as one operation reads them, once. Every decision of apply,
// install and clear is made from these texts alone, and every write checks that its
// file is still the one read here: a Codex write that lands in between is never
// overwritten unseen.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "codex_config/error.h"
#include "fs/text_file.h"

namespace ostrel::codex_config {

struct HomeSnapshot {
  fs::ReadFile config;  // valid UTF-8
  fs::ReadFile auth;    // valid UTF-8
  fs::ReadFile state;   // bytes: the state's decoder judges them
  // Our catalog's text, when it is there and readable: without a record, its model
  // slugs tell our `model` apart from the user's.
  std::optional<std::string> catalog;
  bool skills_folder = false;  // "skills" is there (whatever it is)
};

// Errors: the files' read failures (not_utf8 for config.toml or auth.json).
[[nodiscard]] std::expected<HomeSnapshot, Error> read_home(const std::filesystem::path& home);

}  // namespace ostrel::codex_config
