/*
 * Turns a BackupRecord into the JSON text of the state file and back, and loads and saves that
 * file in the Codex home. Loading passes the bytes through a UTF-8 check and a JSON parse to
 * decode_fields, which fills the record and stops at the first fault. Faults in the content come
 * out as state_unreadable, while file errors go through from_fs. Hashes and texts are paired in
 * memory but lie in separate lists in the file, so decode_fields and encode_state must agree on
 * their order.
 */
#include "codex_config/state.h"

#include <algorithm>
#include <tuple>

#include "codex_config/file_names.h"
#include "codex_config/fingerprint.h"
#include "fs/text_file.h"
#include "json/decode.h"
#include "json/messages.h"
#include "json/reader.h"
#include "text/unicode.h"

namespace ostrel::codex_config {
namespace {

// The first item that is not a string fails the whole list, so a caller does not get a partial
// one.
std::expected<std::vector<std::string>, json::Error> strings_of(const json::Node& value) {
  if (value.kind != json::Node::Kind::array)
    return std::unexpected(json::invalid_type(value, "a sequence"));
  std::vector<std::string> out;
  for (const json::Node& item : value.items) {
    auto text = json::as_string(item);
    if (!text)
      return std::unexpected(text.error());
    out.push_back(std::move(*text));
  }
  return out;
}

// The list as a whole may be absent from the state, but an entry in it may not be incomplete: a
// missing source, path or version fails the decoding.
std::expected<std::vector<codex_process::InstalledCodex>, json::Error> codex_found_of(
    const json::Node& value) {
  if (value.kind != json::Node::Kind::array)
    return std::unexpected(json::invalid_type(value, "a sequence"));
  std::vector<codex_process::InstalledCodex> out;
  for (const json::Node& item : value.items) {
    auto fields = json::ObjectFields::read(item, {"source", "path", "version"});
    if (!fields)
      return std::unexpected(fields.error());
    codex_process::InstalledCodex codex;
    // Pairs each JSON name with the member it fills, so the three share one check. Of several
    // missing fields, the first in this order is reported.
    for (auto [name, slot] : {std::pair{"source", &codex.source}, std::pair{"path", &codex.path},
                              std::pair{"version", &codex.version}}) {
      const json::Node* field = fields->find(name);
      if (field == nullptr)
        return std::unexpected(fields->missing(name));
      auto text = json::as_string(*field);
      if (!text)
        return std::unexpected(text.error());
      *slot = std::move(*text);
    }
    out.push_back(std::move(codex));
  }
  return out;
}

// Only version, applied, apiKey and baseUrl are required. The other fields may be absent and then
// keep BackupRecord's defaults, which lets a state written before they existed still load. Read a
// new field the same way, since a required one would make existing state files fail.
std::expected<BackupRecord, json::Error> decode_fields(const json::Node& root) {
  auto fields = json::ObjectFields::read(
      root,
      {"version", "applied", "apiKey", "baseUrl", "previousModelProvider", "authBackup",
       "configBackup", "models", "configWrittenSha256", "authWrittenSha256", "configWrittenTexts",
       "authWrittenTexts", "createdSkillsFolder", "codexFound", "settingsLeftOut"});
  if (!fields)
    return std::unexpected(fields.error());

  BackupRecord state;
  // The return type is that of the reader passed in, so a missing field and one of the wrong type
  // reach the caller through the same expected.
  auto required = [&](std::string_view name, auto read) -> decltype(read(json::Node{})) {
    const json::Node* value = fields->find(name);
    if (value == nullptr)
      return std::unexpected(fields->missing(name));
    return read(*value);
  };

  auto version = required("version", json::as_u32);
  if (!version)
    return std::unexpected(version.error());
  // The number picks no branch here; an older layout shows itself by the fields it lacks.
  state.version = *version;
  auto applied = required("applied", json::as_bool);
  if (!applied)
    return std::unexpected(applied.error());
  state.applied = *applied;
  auto api_key = required("apiKey", json::as_string);
  if (!api_key)
    return std::unexpected(api_key.error());
  state.api_key = std::move(*api_key);
  auto base_url = required("baseUrl", json::as_string);
  if (!base_url)
    return std::unexpected(base_url.error());
  state.base_url = std::move(*base_url);

  for (auto [name, slot] : {std::pair{"previousModelProvider", &state.previous_model_provider},
                            std::pair{"authBackup", &state.auth_backup},
                            std::pair{"configBackup", &state.config_backup}}) {
    // Absent and null end alike, as no value; encode_state writes null for a missing one.
    if (const json::Node* value = fields->find(name); value != nullptr) {
      auto text = json::as_optional_string(*value);
      if (!text)
        return std::unexpected(text.error());
      *slot = std::move(*text);
    }
  }

  // Read in the file's order, so that of two faulty lists the first is named.
  std::vector<std::string> lists[4];
  // The positions matter below: 0 and 1 are hashes, 2 and 3 the texts for them, so list i belongs
  // with list i + 2.
  const char* const list_names[4] = {"configWrittenSha256", "authWrittenSha256",
                                     "configWrittenTexts", "authWrittenTexts"};
  for (int i = 0; i < 4; ++i) {
    const json::Node* value = fields->find(list_names[i]);
    if (value == nullptr)
      continue;
    auto strings = strings_of(*value);
    if (!strings)
      return std::unexpected(strings.error());
    lists[i] = std::move(*strings);
  }
  for (auto [hashes, texts, slot] : {std::tuple{&lists[0], &lists[2], &state.config_written},
                                     std::tuple{&lists[1], &lists[3], &state.auth_written}}) {
    // All or nothing: texts are attached only when there are as many as hashes and each one hashes
    // to the entry at its position. With two hashes and one text, both records keep their hash
    // alone.
    const bool matching = texts->size() == hashes->size() &&
                          std::ranges::equal(*texts, *hashes, {}, [](const std::string& text) {
                            return sha256_hex(text);
                          });
    for (std::size_t i = 0; i < hashes->size(); ++i) {
      slot->push_back(Written{std::move((*hashes)[i]),
                              matching ? std::optional(std::move((*texts)[i])) : std::nullopt});
    }
  }

  if (const json::Node* created = fields->find("createdSkillsFolder"); created != nullptr) {
    auto flag = json::as_bool(*created);
    if (!flag)
      return std::unexpected(flag.error());
    state.created_skills_folder = *flag;
  }

  if (const json::Node* left_out = fields->find("settingsLeftOut"); left_out != nullptr) {
    auto names = strings_of(*left_out);
    if (!names)
      return std::unexpected(names.error());
    state.settings_left_out = std::move(*names);
  }
  if (const json::Node* found = fields->find("codexFound"); found != nullptr) {
    auto list = codex_found_of(*found);
    if (!list)
      return std::unexpected(list.error());
    state.codex_found = std::move(*list);
  }

  if (const json::Node* models = fields->find("models"); models != nullptr) {
    auto list = decode_model_list(*models);
    if (!list)
      return std::unexpected(list.error());
    state.models = std::move(*list);
  }
  return state;
}

}  // namespace

std::expected<BackupRecord, Error> decode_state(std::string_view text) {
  auto unreadable = [](std::string detail) {
    return std::unexpected(Error{Code::state_unreadable, {}, std::move(detail)});
  };
  // Checked ahead of the parser, so that bytes that are not UTF-8 get this message and not a JSON
  // syntax error.
  if (!text::is_valid_utf8(text))
    return unreadable("stream did not contain valid UTF-8");
  auto root = json::parse(text);
  if (!root)
    return unreadable(json::message(root.error()));
  auto decoded = decode_fields(*root);
  if (!decoded)
    return unreadable(json::message(decoded.error()));
  return std::move(*decoded);
}

// An ordered_json keeps the order of the assignments below, where nlohmann's plain json would sort
// the keys. Empty lists and missing texts are written too, so the output has every field that
// decode_fields knows.
std::string encode_state(const BackupRecord& state) {
  auto text_or_null = [](const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
  };
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["version"] = state.version;
  out["applied"] = state.applied;
  out["apiKey"] = state.api_key;
  out["baseUrl"] = state.base_url;
  out["previousModelProvider"] = text_or_null(state.previous_model_provider);
  out["authBackup"] = text_or_null(state.auth_backup);
  out["configBackup"] = text_or_null(state.config_backup);
  out["models"] = nlohmann::ordered_json::array();
  for (const auto& model : state.models)
    out["models"].push_back(encode_model_input(model));
  // The file keeps the hashes and the texts as two lists; a record without its text
  // has none in the second.
  auto hashes = [](const std::vector<Written>& written) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Written& one : written)
      list.push_back(one.hash);
    return list;
  };
  // When only some records have a text, this list comes out shorter than the hashes. Records (h1,
  // none) and (h2, t2) give hashes [h1, h2] and texts [t2]; decoding then compares sizes 1 and 2
  // and leaves both records without a text.
  auto texts = [](const std::vector<Written>& written) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Written& one : written) {
      if (one.text)
        list.push_back(*one.text);
    }
    return list;
  };
  out["configWrittenSha256"] = hashes(state.config_written);
  out["authWrittenSha256"] = hashes(state.auth_written);
  out["configWrittenTexts"] = texts(state.config_written);
  out["authWrittenTexts"] = texts(state.auth_written);
  out["createdSkillsFolder"] = state.created_skills_folder;
  out["codexFound"] = nlohmann::ordered_json::array();
  // Three pairs that each start with a string become a JSON object, by nlohmann's rule for
  // initializer lists.
  for (const codex_process::InstalledCodex& codex : state.codex_found)
    out["codexFound"].push_back(
        {{"source", codex.source}, {"path", codex.path}, {"version", codex.version}});
  out["settingsLeftOut"] = state.settings_left_out;
  // The replace handler puts U+FFFD where a string is not valid UTF-8; the default handler would
  // throw. The false leaves non-ASCII characters unescaped.
  return out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Reads raw bytes so that invalid UTF-8 is reported by decode_state as state_unreadable, like any
// other damage to the content. An empty optional means no file, which callers must keep apart from
// an error.
std::expected<std::optional<BackupRecord>, Error> load_state(const std::filesystem::path& home) {
  auto text = fs::read_bytes(home / state_file);
  if (!text)
    return std::unexpected(from_fs(std::move(text.error())));
  if (!*text)
    return std::optional<BackupRecord>{};
  auto state = decode_state(**text);
  if (!state)
    return std::unexpected(state.error());
  return std::optional<BackupRecord>{std::move(*state)};
}

std::expected<void, Error> save_state(const std::filesystem::path& home,
                                      const BackupRecord& state) {
  // Readable by the owner only, because the text holds the API key and the backup of the user's
  // auth.json.
  if (auto written =
          fs::write_text(home / state_file, encode_state(state), fs::FileAccess::owner_only);
      !written)
    return std::unexpected(from_fs(std::move(written.error())));
  return {};
}

}  // namespace ostrel::codex_config
