#include <gtest/gtest.h>

#include "files/thumbnails/siphash.h"
#include "files/thumbnails/thumbnail_cache.h"
#include "thumbnail_fixtures.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;

std::string bytes_up_to(int n) {
  std::string data;
  for (int i = 0; i < n; ++i) data += static_cast<char>(i);
  return data;
}

TEST(SipHash, matches_the_reference_vectors_of_siphash_2_4) {
  // The published vectors: key 00 01 .. 0f, messages 00 01 .. n-1.
  const std::uint64_t k0 = 0x0706050403020100ULL;
  const std::uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
  EXPECT_EQ(siphash("", k0, k1, 2, 4), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(siphash(bytes_up_to(15), k0, k1, 2, 4), 0xa129ca6149be45e5ULL);
}

TEST(SipHash, one_three_with_zero_key_matches_independent_values) {
  // Computed by an independent implementation that reproduces the vectors
  // above, and checked against CPython's siphash13 string hash run with a
  // zero hash secret (PYTHONHASHSEED=0).
  struct Case {
    int length;
    std::uint64_t digest;
  };
  const Case cases[] = {
      {0, 0xd1fba762150c532cULL},  {7, 0x2f098ab0c751325aULL},  {8, 0xead411e67ebe2eeaULL},
      {9, 0x75927f9d95124362ULL},  {15, 0xf30eb725bb91c9eaULL}, {16, 0x8972188433a5c5b7ULL},
      {17, 0x4883c49a2c009c1dULL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(siphash13_zero_key(bytes_up_to(c.length)), c.digest) << c.length << " bytes";
  }
}

TEST(ThumbnailCacheNames, bucket_hashes_the_parent_folder_text) {
  struct Case {
    const char* path;
    const char* bucket;
  };
  const Case cases[] = {
      {"/home/user/Photos/a.jpg", "913911fc815294a2"},
      {"/home/user/Photos//a.jpg", "913911fc815294a2"},
      {"/a.jpg", "cf1d3eb93fcb5a7a"},                    // the root keeps its separator
      {"a.jpg", "d23259df9f3c502b"},                     // no parent: the whole path
      {"/写真/猫.png", "756eaf19cdee29be"},
  };
  for (const auto& c : cases) EXPECT_EQ(thumbnail_bucket_name(c.path), c.bucket) << c.path;
}

TEST(ThumbnailCacheNames, key_hashes_path_time_and_size) {
  EXPECT_EQ(thumbnail_cache_key("/home/user/Photos/a.jpg", {1700000000123, 123456}),
            "d9cb947ac5a35d64");
  EXPECT_EQ(thumbnail_cache_key("/home/user/Photos/a.jpg", {0, 0}), "fc72fc8ceaa1a827");
  EXPECT_EQ(thumbnail_cache_key("/写真/猫.png", {1234567890, 987654321}), "317a1e8c990751bb");
}

TEST(ThumbnailCacheNames, spelling_case_and_stamp_each_change_the_name) {
  const FileStamp stamp{1700000000000, 10};
  EXPECT_NE(thumbnail_bucket_name("/A/p.jpg"), thumbnail_bucket_name("/a/p.jpg"));
  EXPECT_NE(thumbnail_cache_key("/A/p.jpg", stamp), thumbnail_cache_key("/a/p.jpg", stamp));
  EXPECT_NE(thumbnail_cache_key("/A/p.jpg", stamp), thumbnail_cache_key("/A//p.jpg", stamp));
  EXPECT_NE(thumbnail_cache_key("/A/p.jpg", stamp),
            thumbnail_cache_key("/A/p.jpg", {stamp.modified_ms + 1, stamp.size}));
  EXPECT_NE(thumbnail_cache_key("/A/p.jpg", stamp),
            thumbnail_cache_key("/A/p.jpg", {stamp.modified_ms, stamp.size + 1}));
}

using FileStamps = testing::thumbs::ThumbnailTest;

TEST_F(FileStamps, time_is_whole_milliseconds_and_zero_before_1970) {
  const fs::path file = temp_ / "a.jpg";
  testing::write_file(file, std::string(1234, 'x'));
  testing::thumbs::set_modified(file, 1700000000, 123999999);
  auto stamp = read_file_stamp(file.string());
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->modified_ms, 1700000000123u);
  EXPECT_EQ(stamp->size, 1234u);

  testing::thumbs::set_modified(file, -86400 * 365, 500000000);
  stamp = read_file_stamp(file.string());
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->modified_ms, 0u);
}

TEST_F(FileStamps, usable_cache_file_is_a_non_folder_of_at_least_65_bytes) {
  testing::write_file(temp_ / "64", std::string(64, 'x'));
  testing::write_file(temp_ / "65", std::string(65, 'x'));
  fs::create_directories(temp_ / "folder");
  fs::create_symlink(temp_ / "65", temp_ / "link-to-65");
  fs::create_symlink(temp_ / "missing", temp_ / "dangling");
  EXPECT_FALSE(is_usable_cache_file(temp_ / "64"));
  EXPECT_TRUE(is_usable_cache_file(temp_ / "65"));
  EXPECT_FALSE(is_usable_cache_file(temp_ / "folder"));
  EXPECT_TRUE(is_usable_cache_file(temp_ / "link-to-65"));
  EXPECT_FALSE(is_usable_cache_file(temp_ / "dangling"));
  EXPECT_FALSE(is_usable_cache_file(temp_ / "missing"));
}

}  // namespace
}  // namespace ardevo
