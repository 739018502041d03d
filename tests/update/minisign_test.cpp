/*
 * Checks the parsing of minisign public keys and signature files and the verification of a
 * downloaded file against them. Most cases run through check, which parses the key, then the
 * signature, then verifies the data through a file descriptor, as an Errc or the trusted comment
 * comes back. Keys and signatures are made afresh by the signing fixture, apart from one set of
 * fixed texts made by the real tool. That set guards against the fixture and the verifier agreeing
 * on a wrong format.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <optional>

#include "error_printer.h"
#include "signing_fixture.h"

namespace ostrel::update {
namespace {

using testing::make_key;
using testing::sign;

// `data` as the file a download leaves, at an offset that verification must not use.
struct DataFile {
  // An anonymous in-memory file, so nothing is left on disk. The write leaves the offset at the
  // end; a verifier that simply read on from there would see no data at all.
  explicit DataFile(std::string_view data) : fd(::memfd_create("download", MFD_CLOEXEC)) {
    // Also catches a failed memfd_create, since writing to descriptor -1 returns -1, even for
    // empty data.
    EXPECT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  }
  ~DataFile() { ::close(fd); }
  int fd;
};

std::expected<std::string, Error> verify(const PublicKey& key, const Signature& sig,
                                         std::string_view data) {
  DataFile file(data);
  // The descriptor is open only until this function returns; the result owns its string and does
  // not need the file.
  return verify_file(key, sig, file.fd);
}

std::expected<std::string, Error> check(std::string_view public_key, std::string_view signature,
                                        std::string_view data) {
  // The key is parsed first, so when both texts are bad the key's error is the one returned.
  auto key = parse_public_key(public_key);
  if (!key)
    return std::unexpected(key.error());
  auto sig = parse_signature(signature);
  if (!sig)
    return std::unexpected(sig.error());
  return verify(*key, *sig, data);
}

TEST(Minisign, VerifiesBothAlgorithmsAndRejectsTampering) {
  auto key = make_key();
  auto other = make_key();
  const std::string file = "release bytes\n\x01\x02";
  struct Case {
    const char* name;
    std::string public_key;
    std::string signature;
    std::string data;
    // On success the trusted comment is compared instead; the passing cases are therefore all
    // signed with "version:0.1.6".
    std::optional<Errc> error;  // none: verifies
  };
  auto tampered = file;
  // Same length, one letter changed, so a check of the size alone would not notice it.
  tampered[0] = 'R';
  // Larger than one read, so the prehashed check hashes it in pieces.
  std::string large(700 * 1024, '\0');
  // i * 7 alone repeats every 256 bytes. Adding i / 4096 shifts each 4 KiB block by one more, so
  // the 175 blocks all differ, and hashing a piece twice or out of order changes the result.
  for (std::size_t i = 0; i < large.size(); ++i)
    large[i] = static_cast<char>(i * 7 + i / 4096);
  auto large_tampered = large;
  // Flips one bit of the very last byte, which is missed unless the final piece is hashed too.
  large_tampered.back() ^= 1;
  const Case cases[] = {
      {"prehashed", key.public_key_base64(), sign(key, file, "version:0.1.6"), file, std::nullopt},
      {"legacy", key.public_key_base64(), sign(key, file, "version:0.1.6", false), file,
       std::nullopt},
      {"empty prehashed", key.public_key_base64(), sign(key, "", "version:0.1.6"), "",
       std::nullopt},
      {"empty legacy", key.public_key_base64(), sign(key, "", "version:0.1.6", false), "",
       std::nullopt},
      {"large prehashed", key.public_key_base64(), sign(key, large, "version:0.1.6"), large,
       std::nullopt},
      {"large legacy", key.public_key_base64(), sign(key, large, "version:0.1.6", false), large,
       std::nullopt},
      {"tampered prehashed", key.public_key_base64(), sign(key, file, "c"), tampered,
       Errc::signature_invalid},
      {"large, last byte changed", key.public_key_base64(), sign(key, large, "c"), large_tampered,
       Errc::signature_invalid},
      {"tampered legacy", key.public_key_base64(), sign(key, file, "c", false), tampered,
       Errc::signature_invalid},
      {"truncated", key.public_key_base64(), sign(key, file, "c"), file.substr(0, 5),
       Errc::signature_invalid},
      {"other key, same id",
       [&] {
         // The other key's public half under the genuine key's id. The id comparison passes, so
         // the signature check itself has to refuse it.
         auto impostor = other;
         impostor.id = key.id;
         return impostor.public_key_base64();
       }(),
       sign(key, file, "c"), file, Errc::signature_invalid},
  };
  for (const auto& c : cases) {
    auto result = check(c.public_key, c.signature, c.data);
    if (!c.error) {
      ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
      EXPECT_EQ(*result, "version:0.1.6") << c.name;
    } else {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error().code, c.error) << c.name;
    }
  }
}

TEST(Minisign, WrongKeyIdIsNamed) {
  auto key = make_key();
  auto other = make_key();
  // Ids can be set after the key is made, because the signatures do not cover the id.
  key.id = {1, 2, 3, 4, 5, 6, 7, 8};
  other.id = {8, 7, 6, 5, 4, 3, 2, 1};
  auto result = check(other.public_key_base64(), sign(key, "x", "c"), "x");
  ASSERT_FALSE(result);
  // The subject is the id in the signature and the detail the id of the public key. Ids print with
  // their last byte first: 1 to 8 reads "0807060504030201".
  EXPECT_EQ(result.error(),
            (Error{Errc::signature_key_mismatch, "0807060504030201", "0102030405060708"}));
}

TEST(Minisign, ForgedTrustedCommentIsRejected) {
  auto key = make_key();
  // Another trusted comment beside a genuine file signature.
  auto genuine = *parse_signature(sign(key, "data", "version:0.1.6"));
  auto forged = genuine;
  // The file's signature stays genuine; only the second signature, over the first one plus the
  // comment, no longer matches. Without that check a version in the comment could be changed
  // freely.
  forged.trusted_comment = "version:9.9.9";
  auto pk = *parse_public_key(key.public_key_base64());
  EXPECT_TRUE(verify(pk, genuine, "data"));
  auto result = verify(pk, forged, "data");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, Errc::trusted_comment_invalid);
}

// Made once with the minisign tool (`minisign -G`, `minisign -S [-l] -t version:0.1.6`).
TEST(Minisign, AcceptsFilesOfTheMinisignTool) {
  const std::string pub =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNUYwQUM2NkUzQTczOUM3NgpSV1IybkhNNmJzWUtY"
      "N1"
      "lrSmpzUnV2ekNKVHZmM01UZVg0RkhHaTdxL1NBZVlGd0VielI2dTAzdgo=";
  const std::string prehashed =
      "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVSMm5ITTZic1lLWHdO"
      "Y0"
      "hTK2tJRk5WRDdac3htOEVxS0E1L3hDTzYyWHk0V3c1QWU2bjRpT3R4cGpCY1NZaHYvVEZnb3FqNFYrUVY5K1pvMEVEZ0"
      "4z"
      "MnM1M1Y2cGo4SGdBPQp0cnVzdGVkIGNvbW1lbnQ6IHZlcnNpb246MC4xLjYKQUI2YVpmemVMcStkUWNTdytVMmVuUENr"
      "WU"
      "RGQlQrclRWTElXVkNJSFl1N0FjZ21vNnBDZ0E3UjEzTDc3bjhTYzQrU0d6TFgranlDSEZCcTR5OXBDRFE9PQo=";
  const std::string legacy =
      "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUldSMm5ITTZic1lLWDZ0"
      "az"
      "BkVFZkcXZybFllampBK1BtM1lnUVNtbkY5ZW5ZczNIeE1RV2U2K0hWek5vT1BVUkVWZm1GU0s3YzBZTXRuUmhRMkp4ek"
      "Y3"
      "dzFrbkF0NVJUZGdjPQp0cnVzdGVkIGNvbW1lbnQ6IHZlcnNpb246MC4xLjYKeStGSFFWamZldzZNUDRXSUdIeWgwNGM4"
      "OE"
      "56dUwxQkI5VGRXakFkT3BVdzRnQjExeVVVREFIaHRLUEhNOEoyNk94cjM1UE5FYytHc1czL0tYVk5pQ1E9PQo=";
  const std::string file = "ostrel release 0.1.6\n";
  // The literal is split over several lines; the length shows if a piece is lost or doubled.
  EXPECT_EQ(pub.size(), 152u);
  ASSERT_TRUE(parse_signature(prehashed)->prehashed);
  ASSERT_FALSE(parse_signature(legacy)->prehashed);
  // Pointers keep the strings from being copied into the list. Both kinds must accept the file and
  // refuse it with a single digit changed.
  for (const auto* sig : {&prehashed, &legacy}) {
    auto result = check(pub, *sig, file);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, "version:0.1.6");
    EXPECT_FALSE(check(pub, *sig, "ostrel release 0.1.7\n"));
  }
}

TEST(Minisign, MalformedInput) {
  EXPECT_EQ(parse_public_key("").error().code, Errc::public_key_invalid);
  EXPECT_EQ(parse_public_key("not base64!").error().code, Errc::public_key_invalid);
  // The inner line is valid base64 but decodes to 2 bytes, far short of the 42 of a whole key (2
  // for the algorithm, 8 for the id, 32 for the key).
  EXPECT_EQ(parse_public_key(testing::base64("untrusted comment: x\nRWQ=\n")).error().code,
            Errc::public_key_invalid);
  EXPECT_EQ(parse_signature("%%%").error().code, Errc::signature_not_base64);
  // Decodes well but has none of the lines of a signature file, hence a different code from the
  // one above.
  EXPECT_EQ(parse_signature(testing::base64("hello")).error().code, Errc::signature_malformed);
  // An unknown algorithm id in an otherwise well-formed file.
  auto fake =
      testing::base64("untrusted comment: a\n" + testing::base64("Zz" + std::string(72, 'a')) +
                      "\ntrusted comment: c\n" + testing::base64(std::string(64, 'b')) + "\n");
  // "Zz" plus 72 bytes has the right length of 74, so the algorithm id is the only thing left to
  // object to.
  EXPECT_EQ(parse_signature(fake).error().code, Errc::signature_algorithm_unsupported);
}

TEST(Minisign, TrustedCommentFields) {
  const std::string comment = "timestamp:1700000000\tfile:ostrel\tversion:0.1.6";
  EXPECT_EQ(trusted_comment_field(comment, "version"), "0.1.6");
  EXPECT_EQ(trusted_comment_field(comment, "file"), "ostrel");
  // A field name has to match whole: "vers" must not find "version". A missing field gives an
  // empty text, not an error.
  EXPECT_EQ(trusted_comment_field(comment, "vers"), "");
  EXPECT_EQ(trusted_comment_field("timestamp:1", "version"), "");
}

}  // namespace
}  // namespace ostrel::update
