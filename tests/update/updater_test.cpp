/*
 * Runs the updater against an HTTP server on this machine and files under a temporary folder, so
 * feed answers, downloads, signatures and replaced programs are real bytes. The fixture holds one
 * key, one configuration and an installed "old program"; a test registers answers on the server,
 * then either asks the feed through Updater or builds an Update directly with offer(). Results are
 * judged by the returned Error, by what is on disk afterwards and by which paths the server was
 * asked for. The InstallLocation tests need no server: they pass facts about a running program and
 * compare the path chosen for replacement.
 */
#include "update/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bundle_fixture.h"
#include "error_printer.h"
#include "local_server.h"
#include "signing_fixture.h"
#include "update/endpoint.h"
#include "update/installer.h"

namespace ostrel::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Answer;
using testing::LocalServer;
using testing::TestKey;

// A file that cannot be opened reads as an empty string, so a comparison with the expected text
// fails instead of throwing.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, std::string_view content,
                fs::perms mode = fs::perms::owner_all) {
  fs::create_directories(p.parent_path());
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before its mode changes. An existing file is truncated, which lets a test reset the
  // installed program.
  std::ofstream(p, std::ios::binary) << content;
  fs::permissions(p, mode);
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  // directory_iterator gives names in no particular order; sorting makes the list comparable.
  // Tests use it to find temporary files left beside the installed program.
  std::sort(names.begin(), names.end());
  return names;
}

// A mountinfo line for a FUSE mount at `dir`, as the AppImage runtime makes it.
std::string fuse_mount_line(const fs::path& dir) {
  // The mount point is the fifth field and the file system type follows the lone "-". The path
  // goes in unescaped, so `dir` must hold no blank; the case with a blank writes its own line.
  return "211 29 0:52 / " + dir.string() +
         " ro,nosuid,nodev,relatime shared:120 - fuse.Ostrel.AppImage Ostrel.AppImage "
         "ro,user_id=1000,group_id=1000\n";
}

// 0750, unlike the 0700 that write_file gives by default, so a replacement that failed to take
// over the old file's mode would show up.
constexpr fs::perms kProgramMode =
    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir = (fs::temp_directory_path() / "ostrel-update-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, hence the mutable string. A failed
    // ASSERT here keeps the test body from running.
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    root = dir;
    key = testing::make_key();
    // A fixed id makes the key mismatch error predictable: eight bytes of 1 are reported as
    // "0101010101010101".
    key.id = {1, 1, 1, 1, 1, 1, 1, 1};
    config.public_key = key.public_key_base64();
    config.target = "linux";
    config.arch = "x86_64";
    config.current_version = "0.1.5";
    // Short limits keep the failing transfers quick, and they come back in the errors: a stall is
    // reported with detail "1", a passed deadline with "3".
    config.download_deadline = 3s;
    config.stall_limit = 1s;
    exe = root / "bin" / "ostrel";
    write_file(exe, "old program", kProgramMode);
  }
  void TearDown() override { fs::remove_all(root); }

  // Skips the feed and its manifest, so a test can pair any URL with any signature and version. It
  // uses `config` as it is at the call, so changes must come first. `version` has to parse, since
  // the result is dereferenced unchecked.
  Update offer(std::string url, std::string signature, const char* version = "0.1.6") {
    Release release;
    release.version = *parse_version(version);
    release.url = std::move(url);
    release.signature = std::move(signature);
    return Update(config, std::move(release));
  }

  fs::path root;
  fs::path exe;
  TestKey key;
  UpdaterConfig config;
  LocalServer server;
};

TEST_F(UpdaterTest, CheckAsksTheFeedForThisSystemAndVersion) {
  const std::string manifest =
      R"({"version":"0.1.6","notes":"新功能","pub_date":"2026-01-01T00:00:00Z","force_update":true,)"
      R"("platforms":{"linux-x86_64":{"url":"http://127.0.0.1/f","signature":"s"}}})";
  // The path carries target, arch and current version from `config`; a request with any other
  // value would not get this answer.
  server.answer("/api/codex/desktop/update/linux/x86_64/0.1.5", Answer{200, manifest});
  auto updater = Updater::create(config, *feed_endpoint(server.url("/")));
  ASSERT_TRUE(updater) << updater.error();
  auto update = updater->check();
  ASSERT_TRUE(update) << update.error();
  ASSERT_TRUE(update->has_value());
  EXPECT_EQ((*update)->release().version.text(), "0.1.6");
  EXPECT_EQ((*update)->release().notes, "新功能");
  // The manifest is written without spaces and its keys are not in alphabetical order, so this
  // holds only if `raw` keeps the fields in the order received, including force_update.
  EXPECT_EQ((*update)->release().raw.dump(), manifest);
  EXPECT_EQ(server.requested_paths(),
            std::vector<std::string>{"/api/codex/desktop/update/linux/x86_64/0.1.5"});

  // 204 means there is nothing newer: check() succeeds with an empty optional, which callers must
  // tell apart from an error.
  server.answer("/api/codex/desktop/update/linux/x86_64/0.1.5", Answer{204, ""});
  update = updater->check();
  ASSERT_TRUE(update) << update.error();
  EXPECT_FALSE(update->has_value());
}

TEST_F(UpdaterTest, CheckFailures) {
  // Plain http to a host other than this machine is refused by create(), before any request. The
  // subject is the endpoint with its placeholders still unfilled.
  auto refused = Updater::create(config, *feed_endpoint("http://ostrel.app"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            (Error{Errc::endpoint_insecure,
                   "http://ostrel.app/api/codex/desktop/update/{{target}}/{{arch}}/"
                   "{{current_version}}",
                   {}}));

  const std::string feed = "/api/codex/desktop/update/linux/x86_64/0.1.5";
  auto updater = Updater::create(config, *feed_endpoint(server.url()));
  server.answer(feed, Answer{502, "bad gateway"});
  auto answer = updater->check();
  ASSERT_FALSE(answer);
  // The HTTP status is carried as text in the detail, and the subject stays empty.
  EXPECT_EQ(answer.error(), (Error{Errc::feed_status, {}, "502"}));

  // Nested deeper than any manifest, well under the size limit: refused, not a crash.
  for (const std::string& deep : {std::string(300'000, '[') + std::string(300'000, ']'),
                                  R"({"version":"0.1.6","x":)" + std::string(300'000, '[') +
                                      std::string(300'000, ']') + "}"}) {
    // The first body is nothing but 300,000 nested arrays; the second hides them in an unknown
    // field next to a valid version, so depth has to be limited even in fields the updater does
    // not use.
    server.answer(feed, Answer{200, deep});
    answer = updater->check();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, Errc::manifest_not_json);
    EXPECT_TRUE(answer.error().detail.starts_with("recursion limit")) << answer.error();
  }

  // The last value is the pause between bytes in milliseconds. 2500 ms is longer than the 1 s
  // stall limit, so the check ends as stalled although the server would go on sending.
  server.answer(feed, Answer{200, "{}", std::string::npos, 2500});
  answer = updater->check();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), (Error{Errc::check_failed, "http.stalled", "1"}));

  std::string closed_port_url;
  {
    // The inner scope destroys this server before the check runs, which leaves a well-formed URL
    // whose port no longer has a listener.
    LocalServer gone;
    closed_port_url = gone.url();
  }
  answer = Updater::create(config, *feed_endpoint(closed_port_url))->check();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, Errc::check_failed);
  EXPECT_EQ(answer.error().subject, "http.transfer_failed") << answer.error();
  // The wording comes from the transfer library and the system, so only its presence is checked.
  EXPECT_FALSE(answer.error().detail.empty()) << answer.error();
}

TEST_F(UpdaterTest, InstallsAVerifiedDownloadWithProgress) {
  const std::string program(300 * 1024, 'N');
  server.answer("/ostrel-0.1.6", Answer{200, program});
  // The trusted comment is a list of tab-separated fields. Its version field must equal the
  // offered version, 0.1.6 here, for the install to go ahead.
  auto update = offer(server.url("/ostrel-0.1.6"),
                      testing::sign(key, program, "timestamp:1\tfile:ostrel\tversion:0.1.6"));
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> events;
  auto installed = update.download_and_install(
      {exe}, [&](std::uint64_t done, std::optional<std::uint64_t> total) {
        events.emplace_back(done, total);
      });
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(exe), program);
  EXPECT_EQ(fs::status(exe).permissions() & fs::perms::all, kProgramMode);
  EXPECT_EQ(names_in(exe.parent_path()), std::vector<std::string>{"ostrel"});
  // The number of calls depends on how the data arrives, so it is not fixed. What must hold is
  // that the last call reports 307,200 of 307,200 bytes and that the count never falls.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), std::make_pair(std::uint64_t{program.size()},
                                          std::optional<std::uint64_t>(program.size())));
  for (std::size_t i = 1; i < events.size(); ++i)
    EXPECT_LE(events[i - 1].first, events[i].first);
}

// Every way a download can go wrong, each against the same installation: it is either
// installed, or refused with the installation untouched and no download left behind.
TEST_F(UpdaterTest, EveryDownloadIsInstalledOrRefusedUntouched) {
  const std::string program = "new program";
  auto other = testing::make_key();
  other.id = {2, 2, 2, 2, 2, 2, 2, 2};
  // Another key under the configured key's id: it passes the comparison of ids and must then fail
  // on the signature itself. `other` has an id of its own and is stopped at the comparison.
  auto impostor = testing::make_key();
  impostor.id = key.id;
  server.answer("/good", Answer{200, program});
  server.answer("/tampered", Answer{200, "new programme"});
  // The third value cuts the body after 4 of its 11 bytes, which is why the expected detail speaks
  // of 7 bytes remaining.
  server.answer("/truncated", Answer{200, program, 4});
  server.answer("/empty", Answer{200, ""});
  // The redirect leads to bytes that match good_sig, so only the redirect itself can be the reason
  // for refusal.
  server.answer("/to-http", Answer{.status = 302, .body = "", .location = server.url("/good")});
  server.answer("/to-file",
                Answer{.status = 302, .body = "", .location = "file://" + exe.string()});
  // 2500 ms between bytes exceeds the 1 s stall limit. The trickling answer below pauses 0.2 s,
  // within that limit, but needs about 100 x 0.2 = 20 s against a deadline of 3 s.
  server.answer("/stalls", Answer{.status = 200, .body = program, .byte_interval_ms = 2500});
  // A byte every 200 ms: never stalled, never done within the deadline.
  server.answer("/trickles",
                Answer{.status = 200, .body = std::string(100, 'x'), .byte_interval_ms = 200});
  const std::string good_sig = testing::sign(key, program, "timestamp:1\tversion:0.1.6");
  // A file that other programs run from announces itself as an AppImage to them all.
  const fs::path decoy = root / "Other.AppImage";
  write_file(decoy, "someone else's program");
  struct Case {
    const char* name;
    std::string path_or_url;
    std::string signature;
    std::optional<Error> error;  // its detail a prefix of the actual one; none: installed
    const char* version = "0.1.6";
    bool appimage_env = false;
  };
  // An omitted subject and an omitted detail mean different things: the subject is compared whole,
  // so it must really be empty, while an empty detail is a prefix of any text and accepts whatever
  // was reported.
  const auto failed = [](Errc code, std::string subject = {}, std::string detail = {}) {
    return Error{code, std::move(subject), std::move(detail)};
  };
  // In a version mismatch the subject is the signed version and the detail the offered one: a
  // genuine signature for 0.1.4 offered as 0.2.0 gives "0.1.4" and "0.2.0". The swapped comment
  // claims the right version and the file's own signature matches, yet it is refused because the
  // comment was signed together with another signature.
  const Case cases[] = {
      {"prehashed", "/good", good_sig, std::nullopt},
      {"legacy", "/good", testing::sign(key, program, "version:0.1.6", false), std::nullopt},
      {"APPIMAGE naming another file", "/good", good_sig, std::nullopt, "0.1.6", true},
      {"unsigned", "/good", testing::base64("no signature"), failed(Errc::signature_malformed)},
      {"signature not base64", "/good", "??", failed(Errc::signature_not_base64)},
      {"other key", "/good", testing::sign(other, program, "version:0.1.6"),
       failed(Errc::signature_key_mismatch, "0202020202020202", "0101010101010101")},
      {"forged key id", "/good", testing::sign(impostor, program, "version:0.1.6"),
       failed(Errc::signature_invalid)},
      {"swapped trusted comment", "/good",
       testing::swap_trusted_comment(testing::sign(key, program, "version:0.1.4"),
                                     testing::sign(key, "old release", "version:0.1.6")),
       failed(Errc::trusted_comment_invalid)},
      {"tampered", "/tampered", good_sig, failed(Errc::signature_invalid)},
      {"tampered legacy", "/tampered", testing::sign(key, program, "version:0.1.6", false),
       failed(Errc::signature_invalid)},
      {"truncated", "/truncated", good_sig,
       failed(Errc::download_failed, "http.transfer_failed",
              "transfer closed with 7 bytes remaining")},
      {"empty", "/empty", good_sig, failed(Errc::download_empty)},
      {"missing", "/missing", good_sig, failed(Errc::download_status, {}, "404")},
      {"signature without version", "/good", testing::sign(key, program, "timestamp:1"),
       failed(Errc::signed_version_missing, "0.1.6")},
      {"other version", "/good", testing::sign(key, program, "file:ostrel\tversion:0.1.7"),
       failed(Errc::signed_version_mismatch, "0.1.7", "0.1.6")},
      {"older release offered as newer", "/good", testing::sign(key, program, "version:0.1.4"),
       failed(Errc::signed_version_mismatch, "0.1.4", "0.2.0"), "0.2.0"},
      {"plain http elsewhere", "http://ostrel.app/good", good_sig,
       failed(Errc::download_url_insecure, "http://ostrel.app/good")},
      {"redirect to http", "/to-http", good_sig,
       failed(Errc::download_failed, "http.transfer_failed")},
      {"redirect to file:", "/to-file", good_sig,
       failed(Errc::download_failed, "http.transfer_failed")},
      {"stalled", "/stalls", good_sig, failed(Errc::download_failed, "http.stalled", "1")},
      {"past the deadline", "/trickles", good_sig,
       failed(Errc::download_failed, "http.timed_out", "3")},
  };
  for (const auto& c : cases) {
    // A case that installs leaves "new program" behind, so content and mode are reset to give the
    // next case the same start.
    write_file(exe, "old program", kProgramMode);
    RunningProgram program_facts{exe};
    // Only the image path and its owner are filled in; APPDIR and the mount table stay unset. The
    // owner matches on purpose, so the decoy is not passed over merely for belonging to another
    // user.
    if (c.appimage_env) {
      program_facts.appimage = decoy.string();
      program_facts.user = ::geteuid();
    }
    std::string url = c.path_or_url.starts_with("/") ? server.url(c.path_or_url) : c.path_or_url;
    auto result = offer(url, c.signature, c.version).download_and_install(program_facts, nullptr);
    if (!c.error) {
      ASSERT_TRUE(result) << c.name << ": " << result.error();
      EXPECT_EQ(read_file(exe), program) << c.name;
      EXPECT_EQ(fs::status(exe).permissions() & fs::perms::all, kProgramMode) << c.name;
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error().code, c.error->code) << c.name << ": " << result.error();
      EXPECT_EQ(result.error().subject, c.error->subject) << c.name;
      EXPECT_TRUE(result.error().detail.starts_with(c.error->detail))
          << c.name << ": " << result.error();
      EXPECT_EQ(read_file(exe), "old program") << c.name;
    }
    // Checked after success and refusal alike: the temporary download must be gone from the
    // program's folder in both.
    EXPECT_EQ(names_in(exe.parent_path()), std::vector<std::string>{"ostrel"}) << c.name;
    EXPECT_EQ(read_file(decoy), "someone else's program") << c.name;
  }
}

TEST_F(UpdaterTest, WithoutAPublicKeyNothingIsDownloaded) {
  server.answer("/good", Answer{200, "x"});
  for (const char* public_key : {"", "bm90IGEga2V5"}) {
    config.public_key = public_key;
    // This signature names no version either, but the key error is the one reported: the key is
    // examined before any request is made.
    auto result = offer(server.url("/good"), testing::sign(key, "x", "c"))
                      .download_and_install({exe}, nullptr);
    ASSERT_FALSE(result);
    // The first character is zero for an empty string, so a missing key and an unusable one are
    // expected to give different codes.
    EXPECT_EQ(result.error().code, *public_key ? Errc::public_key_invalid : Errc::no_public_key);
  }
  EXPECT_TRUE(server.requested_paths().empty());
  EXPECT_EQ(read_file(exe), "old program");
}

TEST_F(UpdaterTest, AFolderThatCannotBeWrittenIsRefusedBeforeTheDownload) {
  // Not even root may create a file in /proc. access(2) says yes to root, so the
  // answer is given here to reach the creation of the temporary file.
  server.answer("/good", Answer{200, "x"});
  RunningProgram program{"/proc/version"};
  program.writable = [](const fs::path&) { return true; };
  auto result = offer(server.url("/good"), testing::sign(key, "x", "version:0.1.6"))
                    .download_and_install(program, nullptr);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, Errc::install_unwritable) << result.error();
  // The subject is the folder where the temporary file could not be created, not the program's
  // path.
  EXPECT_EQ(result.error().subject, "/proc");
  EXPECT_TRUE(server.requested_paths().empty());
}

TEST_F(UpdaterTest, ASystemPackageInstallIsRefusedBeforeTheDownload) {
  server.answer("/good", Answer{200, "new program"});
  const std::string signature = testing::sign(key, "new program", "version:0.1.6");
  const fs::path folder = exe.parent_path();
  // Replacing the program needs both the file and its folder to be writable, so a "no" for either
  // one alone is enough to refuse.
  struct Case {
    const char* name;
    fs::path read_only;
  } cases[] = {{"the file", exe}, {"its folder", folder}};
  for (const auto& c : cases) {
    RunningProgram program{exe};
    program.writable = [&c](const fs::path& p) { return p != c.read_only; };
    auto result = offer(server.url("/good"), signature).download_and_install(program, nullptr);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), (Error{Errc::installed_by_package, "0.1.6", {}})) << c.name;
  }
  EXPECT_TRUE(server.requested_paths().empty());
  EXPECT_EQ(read_file(exe), "old program");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"ostrel"});
}

TEST_F(UpdaterTest, AReadOnlyFolderIsASystemInstallForAnOrdinaryUser) {
  // The system's own answer (access(2)), which says yes to root for any folder.
  if (::geteuid() == 0)
    GTEST_SKIP() << "root may write any folder";
  server.answer("/good", Answer{200, "new program"});
  const fs::path folder = exe.parent_path();
  // The program itself keeps its 0750 mode and stays writable for its owner, so the refusal can
  // only come from the folder.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  auto result = offer(server.url("/good"), testing::sign(key, "new program", "version:0.1.6"))
                    .download_and_install({exe}, nullptr);
  // Restored before the assertions, because a failed ASSERT returns at once and TearDown could
  // then not delete the folder's content.
  fs::permissions(folder, fs::perms::owner_all);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (Error{Errc::installed_by_package, "0.1.6", {}}));
}

TEST_F(UpdaterTest, ReplacesTheAppImageItRunsFromThroughSymlinks) {
  const fs::path appimage = root / "apps" / "Ostrel.AppImage";
  write_file(appimage, "old image");
  fs::create_symlink(appimage, root / "Ostrel-link.AppImage");
  // Nothing is mounted here. The installer is given the mount table as text, so an ordinary folder
  // can play the mount point.
  const fs::path mount = root / ".mount_OstrelAb12";
  write_file(mount / "usr" / "bin" / "ostrel", "old program");
  RunningProgram program{mount / "usr" / "bin" / "ostrel", (root / "Ostrel-link.AppImage").string(),
                         mount.string(), fuse_mount_line(mount), ::geteuid()};
  server.answer("/image", Answer{200, "new image"});
  auto result = offer(server.url("/image"), testing::sign(key, "new image", "version:0.1.6"))
                    .download_and_install(program, nullptr);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read_file(appimage), "new image");
  // The link must survive and its target change; renaming the new image over the link's own path
  // would leave the real AppImage old.
  EXPECT_TRUE(fs::is_symlink(root / "Ostrel-link.AppImage"));
  EXPECT_EQ(read_file(mount / "usr" / "bin" / "ostrel"), "old program");
  EXPECT_EQ(names_in(root / "apps"), std::vector<std::string>{"Ostrel.AppImage"});
}

TEST_F(UpdaterTest, ReplacesAnAppBundleFromItsArchive) {
  // Packs with the system's tar. -C makes the entries start at Ostrel.app, and the archive lands
  // in `root`, outside the Applications folder whose listing is checked. The single quotes hold
  // only while the paths contain none themselves.
  const auto pack = [&](const fs::path& folder, const char* name) {
    const fs::path archive = root / name;
    const std::string command =
        "tar -czf '" + archive.string() + "' -C '" + folder.string() + "' Ostrel.app";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return read_file(archive);
  };
  testing::write_bundle(root / "new" / "Ostrel.app", "com.ostrel.desktop",
                        testing::thin_macho(testing::kArm64), "new program");
  // This file exists only in the new bundle and old-only just in the installed one. Together they
  // show that the bundle is replaced as a whole, not merged with the old one.
  write_file(root / "new" / "Ostrel.app" / "Contents" / "Resources" / "version", "0.1.6");
  const std::string archive_bytes = pack(root / "new", "Ostrel.app.tar.gz");
  testing::write_bundle(root / "intel" / "Ostrel.app", "com.ostrel.desktop",
                        testing::thin_macho(testing::kX86_64));
  const std::string intel_bytes = pack(root / "intel", "intel.tar.gz");

  const fs::path apps = root / "Applications";
  const fs::path bundle_exe = apps / "Ostrel.app" / "Contents" / "MacOS" / "Ostrel";
  testing::write_bundle(apps / "Ostrel.app", "com.ostrel.desktop",
                        testing::thin_macho(testing::kArm64), "old program");
  write_file(apps / "Ostrel.app" / "Contents" / "old-only", "gone after the update");

  config.target = "darwin";
  config.arch = "aarch64";
  config.bundle_identifier = "com.ostrel.desktop";
  // Stands in for the system's code signature check and accepts any bundle, so the macOS path can
  // be tested without signed bundles. The download's own signature is still verified.
  config.verify_signature = [](const fs::path&) -> std::expected<void, Error> { return {}; };
  server.answer("/Ostrel.app.tar.gz", Answer{200, archive_bytes});
  auto result =
      offer(server.url("/Ostrel.app.tar.gz"), testing::sign(key, archive_bytes, "version:0.1.6"))
          .download_and_install({bundle_exe}, nullptr);
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(read_file(bundle_exe).ends_with("new program"));
  EXPECT_EQ(read_file(apps / "Ostrel.app" / "Contents" / "Resources" / "version"), "0.1.6");
  EXPECT_FALSE(fs::exists(apps / "Ostrel.app" / "Contents" / "old-only"));
  EXPECT_EQ(names_in(apps), std::vector<std::string>{"Ostrel.app"});

  // An archive without a bundle, one cut short, or a bundle for the other processor leaves
  // the installed one alone.
  const std::string not_a_bundle = "not a tar archive";
  server.answer("/bad.tar.gz", Answer{200, not_a_bundle});
  // Half the archive is sent while the signature covers all of it; the transfer error is reported,
  // not a signature error.
  server.answer("/cut.tar.gz", Answer{200, archive_bytes, archive_bytes.size() / 2});
  server.answer("/intel.tar.gz", Answer{200, intel_bytes});
  struct Case {
    const char* path;
    std::string signature;
    Errc code;
    const char* subject;
  };
  // The bad archive and the Intel bundle are correctly signed, so they get past verification and
  // must be stopped by unpacking and by the processor check. The latter names the architecture
  // that was wanted.
  const Case cases[] = {
      {"/bad.tar.gz", testing::sign(key, not_a_bundle, "version:0.1.6"), Errc::unpack_failed, ""},
      {"/cut.tar.gz", testing::sign(key, archive_bytes, "version:0.1.6"), Errc::download_failed,
       "http.transfer_failed"},
      {"/intel.tar.gz", testing::sign(key, intel_bytes, "version:0.1.6"), Errc::bundle_wrong_arch,
       "aarch64"},
  };
  // The bundle is not reset between cases: the one installed above must outlast all three
  // refusals.
  for (const auto& c : cases) {
    result = offer(server.url(c.path), c.signature).download_and_install({bundle_exe}, nullptr);
    ASSERT_FALSE(result) << c.path;
    EXPECT_EQ(result.error().code, c.code) << result.error();
    EXPECT_EQ(result.error().subject, c.subject) << result.error();
    EXPECT_TRUE(read_file(bundle_exe).ends_with("new program"));
    EXPECT_EQ(names_in(apps), std::vector<std::string>{"Ostrel.app"});
  }
}

TEST(InstallLocation, PerSystem) {
  EXPECT_EQ(install_location("linux", {"/opt/ostrel/ostrel"}), fs::path("/opt/ostrel/ostrel"));
  // The bundle is the folder to replace, three levels above the executable. A program outside such
  // a layout is an error on macOS, whereas Linux takes the executable itself.
  EXPECT_EQ(install_location("darwin", {"/Applications/Ostrel.app/Contents/MacOS/ostrel"}),
            fs::path("/Applications/Ostrel.app"));
  EXPECT_EQ(install_location("darwin", {"/usr/local/bin/ostrel"}).error(),
            (Error{Errc::not_in_app_bundle, "/usr/local/bin/ostrel", {}}));
}

// APPIMAGE is trusted only when every fact agrees that this program is its payload.
TEST(InstallLocation, TheAppImageOnlyWhenTheProgramRunsFromIt) {
  std::string dir = (fs::temp_directory_path() / "ostrel-appimage-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const fs::path root = dir;
  const fs::path image = root / "Ostrel.AppImage";
  write_file(image, "image");
  fs::create_directories(root / "folder.AppImage");
  // This folder is not created: the mount point is judged from the text of the facts, while the
  // image has to exist on disk with the right owner.
  const fs::path mount = "/tmp/.mount_OstrelXy12";
  const fs::path inside = mount / "usr" / "bin" / "ostrel";
  const RunningProgram genuine{inside, image.string(), mount.string(), fuse_mount_line(mount),
                               ::geteuid()};
  EXPECT_EQ(install_location("linux", genuine), image);

  struct Case {
    const char* name;
    RunningProgram program;
    bool trusted;
  };
  // Works on a copy, so a change made for one case does not carry over into the next.
  auto with = [&](auto change) {
    RunningProgram p = genuine;
    change(p);
    return p;
  };
  // "\040" is how mountinfo writes a blank, so it must be decoded before it is compared with
  // APPDIR. The program beside the mount starts with the same characters, ".mount_OstrelXy12"
  // against ".mount_OstrelXy12b", so paths must be compared by whole components and not as plain
  // text prefixes.
  const Case cases[] = {
      {"APPDIR with a trailing slash", with([&](auto& p) { p.appdir = mount.string() + "/"; }),
       true},
      {"a mount point with a blank", with([&](auto& p) {
         p.appdir = "/tmp/.mount_Ostrel Xy";
         p.executable = "/tmp/.mount_Ostrel Xy/AppRun";
         p.mountinfo = "1 2 0:5 / /tmp/.mount_Ostrel\\040Xy ro shared:1 - fuse Ostrel ro\n";
       }),
       true},
      {"no APPDIR", with([](auto& p) { p.appdir.clear(); }), false},
      {"no APPIMAGE", with([](auto& p) { p.appimage.clear(); }), false},
      {"APPDIR not mounted", with([](auto& p) { p.mountinfo.clear(); }), false},
      {"APPDIR not a FUSE mount", with([&](auto& p) {
         p.mountinfo =
             "22 1 8:1 / " + mount.string() + " rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
       }),
       false},
      {"a FUSE mount of another name", with([&](auto& p) {
         p.appdir = "/tmp/sshfs";
         p.executable = "/tmp/sshfs/ostrel";
         p.mountinfo = fuse_mount_line("/tmp/sshfs");
       }),
       false},
      {"the program outside the mount", with([](auto& p) { p.executable = "/opt/ostrel"; }), false},
      {"the program beside the mount",
       with([](auto& p) { p.executable = "/tmp/.mount_OstrelXy12b/ostrel"; }), false},
      {"APPIMAGE relative", with([](auto& p) { p.appimage = "Ostrel.AppImage"; }), false},
      {"APPIMAGE missing", with([&](auto& p) { p.appimage = (root / "gone").string(); }), false},
      {"APPIMAGE a folder",
       with([&](auto& p) { p.appimage = (root / "folder.AppImage").string(); }), false},
      {"APPIMAGE someone else's", with([](auto& p) { p.user = ::geteuid() + 1; }), false},
  };
  for (const auto& c : cases) {
    auto location = install_location("linux", c.program);
    ASSERT_TRUE(location) << c.name;
    // Facts that do not agree are no error: the answer falls back to the running executable, as if
    // APPIMAGE had not been set.
    EXPECT_EQ(*location, c.trusted ? image : c.program.executable) << c.name;
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace ostrel::update
