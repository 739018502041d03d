// The update domain's failures. Each code names one way an update check or install fails; the
// subject and detail carry what the catalogue (update/messages.h) needs to say it, as each code
// notes. The codes' wire names are what the page chooses its advice by.
#pragma once

#include <string_view>

#include "error/error.h"

namespace ostrel::update {

enum class Errc {
  // The feed's address and a download's.
  api_base_empty,
  endpoint_invalid,       // subject: the address; detail: the URL parser's words, when it has any
  endpoint_insecure,      // subject: the address
  download_url_invalid,   // subject: the address
  download_url_insecure,  // subject: the address
  // Versions and the feed's answer.
  version_invalid,          // subject: the text
  current_version_invalid,  // subject: the running version
  check_failed,             // subject: the HTTP failure's wire name; detail: its detail
  feed_status,              // detail: the HTTP status
  manifest_not_json,        // detail: the JSON reader's words
  manifest_not_object,      // subject: the value ("" for the manifest itself)
  // subject: the object ("" for the manifest itself, or "platforms.<platform>"); detail: the member
  manifest_member_missing,
  manifest_member_not_text,
  manifest_member_empty,
  manifest_no_platform,      // subject: the platform
  manifest_version_invalid,  // subject: the offered version's text
  // Keys and signatures.
  no_public_key,
  public_key_invalid,
  signature_not_base64,
  signature_malformed,
  signature_algorithm_unsupported,
  signature_library_failed,
  signature_key_mismatch,  // subject: the signature's key id; detail: the built-in key's
  download_unreadable,     // detail: the system's words
  signature_invalid,
  trusted_comment_invalid,
  signed_version_missing,   // subject: the offered version
  signed_version_mismatch,  // subject: the signed version; detail: the offered one
  // The download.
  download_failed,      // subject: the HTTP failure's wire name; detail: its detail
  download_status,      // detail: the HTTP status
  download_empty,       //
  download_unwritable,  // subject: the file; detail: the system's words
  // Putting it in place.
  installed_by_package,  // subject: the offered version
  translocated,
  not_in_app_bundle,  // subject: the running executable
  program_not_found,
  install_target_missing,  // subject: the file; detail: the system's words
  install_unwritable,      // subject: the file or folder; detail: the system's words
  install_replace_failed,  // subject: what was to be replaced; detail: the system's words
  // subject: the bundle; detail: the system's words for the replacement's failure and then for
  // the failure to put the old bundle back, and where the old bundle is kept, one a line
  install_restore_failed,
  install_cancelled,
  update_not_found,     // subject: the handle a window gave, which names no update of that window
  install_in_progress,  // the same update is already being installed
  unpack_failed,
  archive_several_bundles,
  archive_no_bundle,
  bundle_no_info_plist,
  bundle_wrong_identifier,  // subject: the expected identifier; detail: the bundle's
  bundle_no_identifier,     // subject: the expected identifier
  bundle_no_executable_name,
  bundle_executable_missing,     // subject: the executable's name
  bundle_wrong_arch,             // subject: the feed's name of the processor
  bundle_signature_unchecked,    // detail: the system's words
  bundle_signature_invalid,      // detail: codesign's words
  bundle_signature_unsupported,  // subject: the bundle's name
};

using Error = ostrel::Error<Errc>;

// The code's stable name outside the program, "update.<code>".
[[nodiscard]] std::string_view wire_name(Errc code);

}  // namespace ostrel::update
