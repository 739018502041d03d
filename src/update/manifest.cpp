/*
 * Turns the feed's HTTP answer into a release to offer, into nullopt when there is nothing newer,
 * or into an error naming the member at fault. read_feed_answer goes from status to JSON to
 * version, and looks at the remaining members only when the version is newer than the running one.
 * The address and signature come from the platform's entry if the manifest has "platforms",
 * otherwise from the manifest itself.
 */
#include "update/manifest.h"

#include "json/messages.h"
#include "json/reader.h"

namespace ostrel::update {

namespace {

using Json = nlohmann::ordered_json;

std::unexpected<Error> invalid(Errc code, std::string subject, std::string detail = {}) {
  return std::unexpected(Error{code, std::move(subject), std::move(detail)});
}

// A required text member of `object`; `where` names the object ("" for the manifest itself).
std::expected<std::string, Error> text_member(const Json& object, const char* key,
                                              const std::string& where) {
  auto it = object.find(key);
  // A null member is treated like an absent one.
  if (it == object.end() || it->is_null())
    return invalid(Errc::manifest_member_missing, where, key);
  if (!it->is_string())
    return invalid(Errc::manifest_member_not_text, where, key);
  if (it->get_ref<const std::string&>().empty())
    return invalid(Errc::manifest_member_empty, where, key);
  return it->get<std::string>();
}

}  // namespace

std::expected<std::optional<Release>, Error> read_feed_answer(long status, std::string_view body,
                                                              std::string_view platform,
                                                              const Version& current) {
  if (status == 204)
    return std::nullopt;
  if (status != 200)
    return invalid(Errc::feed_status, {}, std::to_string(status));

  // The strict reader refuses deep nesting before anything recursive sees it.
  auto parsed = ostrel::json::parse_value(body);
  if (!parsed)
    return invalid(Errc::manifest_not_json, {}, json::message(parsed.error()));
  Json manifest = std::move(*parsed);
  if (!manifest.is_object())
    return invalid(Errc::manifest_not_object, {});

  auto version_text = text_member(manifest, "version", "");
  if (!version_text)
    return std::unexpected(version_text.error());
  auto version = parse_version(*version_text);
  if (!version)
    return invalid(Errc::manifest_version_invalid, *version_text);
  // The same version counts as nothing new, and so does an older one. As this returns early,
  // faults in the other members of such a manifest are not reported.
  if (compare_versions(*version, current) <= 0)
    return std::nullopt;

  Release release;
  release.version = *version;
  // Notes are optional: absent or null leaves them at their default, while any other type than
  // text refuses the whole manifest.
  if (auto notes = manifest.find("notes"); notes != manifest.end() && !notes->is_null()) {
    if (!notes->is_string())
      return invalid(Errc::manifest_member_not_text, {}, "notes");
    release.notes = notes->get<std::string>();
  }
  // Only the type is checked; the date is not copied to a field here but remains in the JSON kept
  // in `raw`.
  if (auto date = manifest.find("pub_date");
      date != manifest.end() && !date->is_null() && !date->is_string()) {
    return invalid(Errc::manifest_member_not_text, {}, "pub_date");
  }

  // Points into `manifest`, so `manifest` must not be moved or changed until the address and
  // signature have been read.
  const Json* source = &manifest;
  std::string where;
  // Once "platforms" is present there is no falling back to a top-level "url" or "signature": a
  // missing platform is an error. A null "platforms" is refused too, as it isn't an object.
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
    if (!platforms->is_object())
      return invalid(Errc::manifest_not_object, "platforms");
    auto entry = platforms->find(std::string(platform));
    if (entry == platforms->end())
      return invalid(Errc::manifest_no_platform, std::string(platform));
    where = "platforms." + std::string(platform);
    if (!entry->is_object())
      return invalid(Errc::manifest_not_object, where);
    source = &*entry;
  }
  auto url = text_member(*source, "url", where);
  if (!url)
    return std::unexpected(url.error());
  auto signature = text_member(*source, "signature", where);
  if (!signature)
    return std::unexpected(signature.error());
  release.url = *url;
  release.signature = *signature;
  // Moved last, because `source` refers to this object; the texts above are already copies.
  release.raw = std::move(manifest);
  return release;
}

}  // namespace ostrel::update
