#include "update/manifest.h"

#include "json/reader.h"

namespace ostrel::update {

namespace {

using Json = nlohmann::ordered_json;

std::unexpected<std::string> invalid(const std::string& why) {
  return std::unexpected("更新清单无效: " + why);
}

// A required text member of `object`; `where` names the object in messages.
std::expected<std::string, std::string> text_member(const Json& object, const char* key,
                                                    const std::string& where) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null())
    return invalid(where + "缺少 " + key);
  if (!it->is_string())
    return invalid(where + key + " 不是字符串");
  if (it->get_ref<const std::string&>().empty())
    return invalid(where + key + " 为空");
  return it->get<std::string>();
}

}  // namespace

std::expected<std::optional<Release>, std::string> read_feed_answer(long status,
                                                                    std::string_view body,
                                                                    std::string_view platform,
                                                                    const Version& current) {
  if (status == 204)
    return std::nullopt;
  if (status != 200)
    return std::unexpected("检查更新失败: 服务器返回 HTTP " + std::to_string(status));

  // The strict reader refuses deep nesting before anything recursive sees it.
  auto parsed = ostrel::json::parse_value(body);
  if (!parsed)
    return invalid("不是有效的 JSON: " + parsed.error());
  Json manifest = std::move(*parsed);
  if (!manifest.is_object())
    return invalid("不是 JSON 对象");

  auto version_text = text_member(manifest, "version", "");
  if (!version_text)
    return std::unexpected(version_text.error());
  auto version = parse_version(*version_text);
  if (!version)
    return invalid("version " + version.error());
  if (compare_versions(*version, current) <= 0)
    return std::nullopt;

  Release release;
  release.version = *version;
  if (auto notes = manifest.find("notes"); notes != manifest.end() && !notes->is_null()) {
    if (!notes->is_string())
      return invalid("notes 不是字符串");
    release.notes = notes->get<std::string>();
  }
  if (auto date = manifest.find("pub_date");
      date != manifest.end() && !date->is_null() && !date->is_string()) {
    return invalid("pub_date 不是字符串");
  }

  const Json* source = &manifest;
  std::string where;
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
    if (!platforms->is_object())
      return invalid("platforms 不是 JSON 对象");
    auto entry = platforms->find(std::string(platform));
    if (entry == platforms->end())
      return invalid("没有适用于 " + std::string(platform) + " 的更新");
    if (!entry->is_object())
      return invalid("platforms." + std::string(platform) + " 不是 JSON 对象");
    source = &*entry;
    where = "platforms." + std::string(platform) + " ";
  }
  auto url = text_member(*source, "url", where);
  if (!url)
    return std::unexpected(url.error());
  auto signature = text_member(*source, "signature", where);
  if (!signature)
    return std::unexpected(signature.error());
  release.url = *url;
  release.signature = *signature;
  release.raw = std::move(manifest);
  return release;
}

}  // namespace ostrel::update
