/*
 * Tests how an app bundle is judged and swapped on macOS, from raw bytes up to files on disk. The
 * first tests hand header bytes and plist text straight to the parsers. The fixture tests then
 * build whole bundles in a temporary folder and pass them to check_bundle and replace_app_bundle.
 * The signature check and the rename are handed in as functions, so a test can make either one
 * fail at a chosen moment. The last test works on path text for places that need not exist.
 */
#include "update/bundle_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include "bundle_fixture.h"
#include "error_printer.h"
#include "update/installer.h"
#include "update/running_program.h"

namespace ostrel::update {
namespace {

namespace fs = std::filesystem;
using testing::kArm64;
using testing::kX86_64;
using testing::thin_macho;
using testing::write_bundle;

std::string be32(std::uint32_t v) {
  std::string out;
  // Puts the highest byte first, whatever the order of the machine running the test: 0xcafebabe
  // becomes the bytes ca fe ba be.
  for (int i = 3; i >= 0; --i)
    out += static_cast<char>((v >> (8 * i)) & 0xff);
  return out;
}

// A universal header listing `cpus` (entries of 20 bytes, or 32 for the 64-bit form).
std::string fat_macho(std::vector<std::uint32_t> cpus, bool wide = false) {
  std::string head = be32(wide ? 0xcafebabf : 0xcafebabe) + be32(cpus.size());
  // Fills in the processor type and leaves the rest of the entry zero, so these headers point at
  // no real code.
  for (auto cpu : cpus)
    head += be32(cpu) + std::string(wide ? 28 : 16, '\0');
  return head;
}

TEST(MachoCpuTypes, ThinAndUniversalFiles) {
  struct Case {
    const char* what;
    std::string head;
    std::vector<std::uint32_t> types;
  };
  // Two entries make a header of 8 + 2 * 20 = 48 bytes. Cut to 30, it still holds the first entry
  // whole, yet the expected list is empty: a partial list must not be reported. The Java case
  // reads as a count of 65, which would need 1300 bytes of entries where 64 follow. The ELF
  // literal is split after \x7f because a hex escape takes in as many hex digits as follow, and
  // the E would become part of it.
  const Case cases[] = {
      {"thin arm64", thin_macho(kArm64), {kArm64}},
      {"thin x86_64", thin_macho(kX86_64), {kX86_64}},
      {"universal", fat_macho({kX86_64, kArm64}), {kX86_64, kArm64}},
      {"universal, 64-bit offsets", fat_macho({kArm64}, true), {kArm64}},
      {"universal cut short", fat_macho({kX86_64, kArm64}).substr(0, 30), {}},
      {"a Java class file (same magic, its version where the count is)",
       be32(0xcafebabe) + be32(0x00000041) + std::string(64, '\0'),
       {}},
      {"a shell script", "#!/bin/sh\nexec true\n", {}},
      {"an ELF executable",
       "\x7f"
       "ELF\x02\x01\x01" +
           std::string(40, '\0'),
       {}},
      {"empty", "", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(macho_cpu_types(c.head), c.types) << c.what;
}

TEST(PlistString, TopLevelStringsOnly) {
  // The nested CFBundleIdentifier stands before the top-level one, so a search for the first match
  // would return "nested". The comment between a key and its value must be skipped, and &amp; must
  // come back as a plain ampersand.
  const std::string plist = R"(<?xml version="1.0"?>
<!DOCTYPE plist>
<plist version="1.0"><dict>
  <key>CFBundleURLTypes</key>
  <array><dict><key>CFBundleIdentifier</key><string>nested</string></dict></array>
  <key>LSUIElement</key><true/>
  <key>CFBundleIdentifier</key>
  <!-- a comment -->
  <string>com.ostrel.desktop</string>
  <key>CFBundleName</key><string>A &amp; B</string>
  <key>CFBundleVersion</key><integer>3</integer>
</dict></plist>)";
  EXPECT_EQ(plist_string(plist, "CFBundleIdentifier"), "com.ostrel.desktop");
  EXPECT_EQ(plist_string(plist, "CFBundleName"), "A & B");
  // A key whose value is no string counts as absent, as does a key that is not there or a plist in
  // the binary format.
  EXPECT_EQ(plist_string(plist, "CFBundleVersion"), std::nullopt);
  EXPECT_EQ(plist_string(plist, "LSUIElement"), std::nullopt);
  EXPECT_EQ(plist_string(plist, "Missing"), std::nullopt);
  EXPECT_EQ(plist_string("bplist00...", "CFBundleIdentifier"), std::nullopt);
}

class CheckBundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir = (fs::temp_directory_path() / "ostrel-bundle-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs a string it may change,
    // and root is set after the call.
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    root = dir;
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(CheckBundleTest, RefusesWhatTheSystemWouldNotStart) {
  const auto sign_ok = [](const fs::path&) -> std::expected<void, Error> { return {}; };
  // The failing signature check returns this error and the last row expects the same one, so
  // check_bundle has to pass it on unchanged.
  const Error unsigned_bundle{Errc::bundle_signature_invalid, {}, "invalid signature"};
  const auto sign_bad = [&](const fs::path&) -> std::expected<void, Error> {
    return std::unexpected(unsigned_bundle);
  };
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::string arch;
    SignatureCheck signature;
    std::optional<Error> error;  // none: accepted
  };
  const Case cases[] = {
      {"ours for arm64",
       [](auto& app) { write_bundle(app, "com.ostrel.desktop", thin_macho(kArm64)); }, "aarch64",
       sign_ok, std::nullopt},
      {"universal, on Intel",
       [](auto& app) {
         write_bundle(app, "com.ostrel.desktop", fat_macho({kX86_64, kArm64}));
       },
       "x86_64", sign_ok, std::nullopt},
      {"Intel only, on Apple silicon",
       [](auto& app) { write_bundle(app, "com.ostrel.desktop", thin_macho(kX86_64)); }, "aarch64",
       sign_ok, Error{Errc::bundle_wrong_arch, "aarch64", {}}},
      {"another application",
       [](auto& app) { write_bundle(app, "com.example.other", thin_macho(kArm64)); }, "aarch64",
       sign_ok, Error{Errc::bundle_wrong_identifier, "com.ostrel.desktop", "com.example.other"}},
      {"no Info.plist", [](auto& app) { fs::create_directories(app / "Contents" / "MacOS"); },
       "aarch64", sign_ok, Error{Errc::bundle_no_info_plist, {}, {}}},
      {"no executable",
       [](auto& app) {
         write_bundle(app, "com.ostrel.desktop", thin_macho(kArm64));
         fs::remove(app / "Contents" / "MacOS" / "Ostrel");
       },
       "aarch64", sign_ok, Error{Errc::bundle_executable_missing, "Ostrel", {}}},
      {"the executable a link out of the bundle",
       [](auto& app) {
         write_bundle(app, "com.ostrel.desktop", thin_macho(kArm64));
         // The real file has to go first, as create_symlink fails on a path that exists. The
         // target is a working program outside the bundle, so a check that merely followed the
         // link would find something to run.
         fs::remove(app / "Contents" / "MacOS" / "Ostrel");
         fs::create_symlink("/bin/sh", app / "Contents" / "MacOS" / "Ostrel");
       },
       "aarch64", sign_ok, Error{Errc::bundle_executable_missing, "Ostrel", {}}},
      {"badly signed",
       [](auto& app) { write_bundle(app, "com.ostrel.desktop", thin_macho(kArm64)); }, "aarch64",
       sign_bad, unsigned_bundle},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A numbered folder for each case keeps the name Ostrel.app while sharing no files, so an
    // executable written by an earlier case cannot hide one that is missing here.
    const fs::path app = root / std::to_string(n++) / "Ostrel.app";
    c.make(app);
    const auto result = check_bundle(
        app, {.identifier = "com.ostrel.desktop", .arch = c.arch, .verify_signature = c.signature});
    if (!c.error)
      EXPECT_TRUE(result) << c.what << ": " << result.error();
    else
      EXPECT_EQ(result ? std::nullopt : std::optional(result.error()), c.error) << c.what;
  }
}

// Both renames that could restore the old bundle fail: it is kept, and the error says where.
TEST_F(CheckBundleTest, AFailedRollbackKeepsTheOldBundle) {
  // The trailing "new" and "old" are what tell the two executables apart at the end of the test;
  // their headers are equal.
  write_bundle(root / "new" / "Ostrel.app", "com.ostrel.desktop", thin_macho(kArm64), "new");
  const fs::path archive = root / "Ostrel.app.tar.gz";
  // With -C the archive holds Ostrel.app at its top level, without the temporary path in front.
  const std::string pack =
      "tar -czf '" + archive.string() + "' -C '" + (root / "new").string() + "' Ostrel.app";
  ASSERT_EQ(std::system(pack.c_str()), 0);
  const fs::path apps = root / "Applications";
  write_bundle(apps / "Ostrel.app", "com.ostrel.desktop", thin_macho(kArm64), "old");

  int renames = 0;
  // The first rename really happens; later ones return an error number and leave the disk alone.
  // The count of 3 checked below therefore means one move done and two refused.
  const RenameFn only_first = [&](const fs::path& from, const fs::path& to) {
    return ++renames == 1 ? rename_path(from, to) : EACCES;
  };
  const auto result = replace_app_bundle(
      apps / "Ostrel.app", archive,
      {.identifier = "com.ostrel.desktop",
       .arch = "aarch64",
       .verify_signature = [](const fs::path&) -> std::expected<void, Error> { return {}; }},
      nullptr, only_first);
  ASSERT_FALSE(result);
  EXPECT_EQ(renames, 3);
  EXPECT_EQ(result.error().code, Errc::install_restore_failed);
  EXPECT_EQ(result.error().subject, (apps / "Ostrel.app").string());
  // Takes the last line of the detail as the path of the kept bundle. With no newline, rfind gives
  // npos, and npos + 1 wraps to 0, so the whole detail is used.
  const auto kept = result.error().detail.substr(result.error().detail.rfind('\n') + 1);
  EXPECT_TRUE(kept.ends_with("/previous.app")) << result.error();
  std::ifstream in(fs::path(kept) / "Contents" / "MacOS" / "Ostrel", std::ios::binary);
  const std::string exe{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // An unreadable file would leave exe empty and fail here too, so this shows that the old bundle
  // is still whole enough to read from the reported place.
  EXPECT_TRUE(exe.ends_with("old")) << result.error();
}

TEST(Translocation, OnlyTheSystemsRandomisedCopy) {
  struct Case {
    const char* path;
    bool translocated;
  };
  // The last path has a folder whose name merely begins with AppTranslocation, so the whole folder
  // name has to match.
  const Case cases[] = {
      {"/private/var/folders/8x/k2p0c5xd0sb8c7_mdl1r4q8h0000gn/T/AppTranslocation/"
       "5A0B3C2E-9D41-4E6B-8F0A-1C2D3E4F5A6B/d/Ostrel.app/Contents/MacOS/Ostrel",
       true},
      {"/Applications/Ostrel.app/Contents/MacOS/Ostrel", false},
      {"/Users/me/Downloads/Ostrel.app/Contents/MacOS/Ostrel", false},
      {"/Users/me/AppTranslocationNotes/Ostrel.app/Contents/MacOS/Ostrel", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_translocated(c.path), c.translocated) << c.path;
  EXPECT_EQ(install_location("darwin", {cases[0].path}).error().code, Errc::translocated);
}

}  // namespace
}  // namespace ostrel::update
