/*
 * Table-driven checks of the pure parsing used for media asset requests. The tests split a target
 * into run token and decoded absolute path, and accept only loopback Host values carrying the
 * server's port. They also read a single byte range against a file size and map file extensions to
 * content types. None of them touches the file system or the network.
 */
#include "shell/gtk/asset_request.h"

#include <gtest/gtest.h>

namespace ardevo::gtk {
namespace {

// The parser must match the token in the target exactly, so any fixed 32-character value serves
// here.
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

struct TargetCase {
  std::string target;
  std::expected<std::string, TargetRefusal> expected;
};

TEST(AssetTarget, ReadsTheTokenAndTheDecodedAbsolutePath) {
  const std::string base = "/" + std::string(kToken) + "/";
  // The first segment must equal the token exactly: another token, the token plus one more
  // character, or no token segment all give wrong_token. A truncated or non-hex escape, or an
  // escaped NUL byte, gives bad_encoding. A decoded path without a leading slash, empty included,
  // gives not_absolute. Raw slashes are accepted as well as escaped ones, and the query is
  // dropped.
  const TargetCase cases[] = {
      {base + "%2Fhome%2Fme%2Fclip.mp4", "/home/me/clip.mp4"},
      {base + "%2Fhome%2Fme%2Fa%20b%2F%E5%8B%95%E7%94%BB.mp4", "/home/me/a b/\xE5\x8B\x95\xE7\x94\xBB.mp4"},
      {base + "/home/me/plain.mp4", "/home/me/plain.mp4"},
      {base + "%2Fhome%2Fme%2Fclip.mp4?cache=1", "/home/me/clip.mp4"},
      {base + "%2Fhome%2F..%2Fetc%2Fpasswd", "/home/../etc/passwd"},  // the scope refuses ".."
      {"/" + std::string(kToken), std::unexpected(TargetRefusal::wrong_token)},
      {"/ffffffffffffffffffffffffffffffff/%2Fetc%2Fhosts", std::unexpected(TargetRefusal::wrong_token)},
      {"/" + std::string(kToken) + "0/%2Fetc%2Fhosts", std::unexpected(TargetRefusal::wrong_token)},
      {"%2Fetc%2Fhosts", std::unexpected(TargetRefusal::wrong_token)},
      {base + "%2Fetc%2Fho%2", std::unexpected(TargetRefusal::bad_encoding)},
      {base + "%2Fetc%zzhosts", std::unexpected(TargetRefusal::bad_encoding)},
      {base + "%2Fetc%2Fhosts%00.mp4", std::unexpected(TargetRefusal::bad_encoding)},
      {base + "etc%2Fhosts", std::unexpected(TargetRefusal::not_absolute)},
      {base, std::unexpected(TargetRefusal::not_absolute)},
  };
  for (const auto& [target, expected] : cases) {
    EXPECT_EQ(parse_asset_target(target, kToken), expected) << target;
  }
}

TEST(AssetHost, OnlyTheLoopbackNamesWithTheServersPortAreAccepted) {
  // The host must be a loopback name, a colon and exactly the given port; a missing port, another
  // port, another name or trailing text is refused.
  EXPECT_TRUE(is_expected_host("127.0.0.1:40123", 40123));
  EXPECT_TRUE(is_expected_host("localhost:40123", 40123));
  EXPECT_FALSE(is_expected_host("127.0.0.1:40124", 40123));
  EXPECT_FALSE(is_expected_host("127.0.0.1", 40123));
  EXPECT_FALSE(is_expected_host("evil.example:40123", 40123));
  EXPECT_FALSE(is_expected_host("127.0.0.1:40123.evil.example", 40123));
  EXPECT_FALSE(is_expected_host("", 40123));
}

struct RangeCase {
  std::string header;
  std::uint64_t size;
  RangeRequest expected;
};

// Equal when both hold the same alternative and, for ByteRange, the same first and last bytes; any
// other alternative compares equal by its kind alone.
bool same(const RangeRequest& a, const RangeRequest& b) {
  if (a.index() != b.index()) return false;
  if (const auto* range = std::get_if<ByteRange>(&a)) {
    const auto& other = std::get<ByteRange>(b);
    return range->first == other.first && range->last == other.last;
  }
  return true;
}

TEST(AssetRange, ReadsOneByteRangeOfTheFile) {
  // Ranges are inclusive and clamped to the file: with size 1000, "bytes=900-2000" ends at 999,
  // and "bytes=-100" is the last 100 bytes, 900 to 999. A start at or past the end, a zero-length
  // suffix or any range of an empty file is Unsatisfiable. Reversed, multiple, other-unit,
  // malformed or overflowing ranges fall back to WholeFile.
  const RangeCase cases[] = {
      {"bytes=0-99", 1000, ByteRange{0, 99}},
      {"bytes=500-", 1000, ByteRange{500, 999}},
      {"bytes=900-2000", 1000, ByteRange{900, 999}},
      {"bytes=-100", 1000, ByteRange{900, 999}},
      {"bytes=-5000", 1000, ByteRange{0, 999}},
      {"bytes=999-999", 1000, ByteRange{999, 999}},
      {"bytes=1000-", 1000, Unsatisfiable{}},
      {"bytes=1000-1200", 1000, Unsatisfiable{}},
      {"bytes=-0", 1000, Unsatisfiable{}},
      {"bytes=0-", 0, Unsatisfiable{}},
      {"bytes=5-2", 1000, WholeFile{}},
      {"bytes=0-1,5-6", 1000, WholeFile{}},
      {"items=0-10", 1000, WholeFile{}},
      {"bytes=abc-", 1000, WholeFile{}},
      {"bytes=1-x", 1000, WholeFile{}},
      {"bytes=", 1000, WholeFile{}},
      {"bytes=99999999999999999999999-", 1000, WholeFile{}},
  };
  for (const auto& [header, size, expected] : cases) {
    EXPECT_TRUE(same(parse_range(header, size), expected)) << header << " of " << size;
  }
}

TEST(AssetContentType, FollowsTheExtensionInAnyLetterCase) {
  EXPECT_EQ(content_type_for("/m/clip.mp4"), "video/mp4");
  EXPECT_EQ(content_type_for("/m/CLIP.MP4"), "video/mp4");
  EXPECT_EQ(content_type_for("/m/song.mp3"), "audio/mpeg");
  EXPECT_EQ(content_type_for("/m/photo.JPEG"), "image/jpeg");
  EXPECT_EQ(content_type_for("/m/talk.wma"), "audio/x-ms-wma");
  EXPECT_EQ(content_type_for("/m/photo.heic"), "image/heic");
  EXPECT_EQ(content_type_for("/m/photo.HEIF"), "image/heif");
  // A dot in a folder name is not an extension, and a name that is only ".mp4" counts as having
  // none.
  EXPECT_EQ(content_type_for("/m.d/noext"), "application/octet-stream");
  EXPECT_EQ(content_type_for("/m/.mp4"), "application/octet-stream");
  EXPECT_EQ(content_type_for("/m/archive.7z"), "application/octet-stream");
}

}  // namespace
}  // namespace ardevo::gtk
