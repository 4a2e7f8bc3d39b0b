/*
 * Pins the names used by the thumbnail cache. thumbnail_bucket_name hashes the text of a path's
 * parent folder, and thumbnail_cache_key hashes the full path together with a FileStamp of
 * modification time and size. The fixed hashes mean any change in hashing renames every cache
 * entry. read_file_stamp is checked for how it converts times, and is_usable_cache_file for which
 * entries it accepts as cache files.
 */
#include <gtest/gtest.h>

#include "files/thumbnails/thumbnail_cache.h"
#include "thumbnail_fixtures.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;

TEST(ThumbnailCacheNames, bucket_hashes_the_parent_folder_text) {
  struct Case {
    const char* path;
    const char* bucket;
  };
  // A doubled separator before the file name still gives the same bucket. A path with no parent
  // hashes the whole text.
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
  // Names are case-sensitive. The key hashes the path text as written, so a doubled separator
  // changes the key even though it does not change the bucket.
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
  // 123999999 ns gives 123 ms: the fraction is cut off, not rounded.
  testing::thumbs::set_modified(file, 1700000000, 123999999);
  auto stamp = read_file_stamp(file.string());
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->modified_ms, 1700000000123u);
  EXPECT_EQ(stamp->size, 1234u);

  // A time one year before 1970 is stored as 0 rather than going negative.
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
  // 64 bytes is too small and 65 is enough. Links are followed to their target, and a folder, a
  // broken link or a missing entry is refused.
  EXPECT_FALSE(is_usable_cache_file(temp_ / "64"));
  EXPECT_TRUE(is_usable_cache_file(temp_ / "65"));
  EXPECT_FALSE(is_usable_cache_file(temp_ / "folder"));
  EXPECT_TRUE(is_usable_cache_file(temp_ / "link-to-65"));
  EXPECT_FALSE(is_usable_cache_file(temp_ / "dangling"));
  EXPECT_FALSE(is_usable_cache_file(temp_ / "missing"));
}

}  // namespace
}  // namespace ardevo
