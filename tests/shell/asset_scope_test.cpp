/*
 * Exercises AssetScope against a real temporary tree. The tree holds media files, an outside
 * folder, a link from the media folder to an outside file, and a link to the media folder itself.
 * Grants are made with allow_file or allow_directory. resolve returns a canonical path only for a
 * granted file or a direct child of a granted folder, judged after links are followed.
 */
#include "shell/gtk/asset_scope.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace ardevo::gtk {
namespace {

namespace fs = std::filesystem;

class AssetScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test processes apart, and remove_all clears anything left
    // from an earlier run.
    root_ = fs::temp_directory_path() / ("ardevo-scope-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "media" / "sub");
    fs::create_directories(root_ / "elsewhere");
    for (const auto& file : {"media/a.mp4", "media/a.srt", "media/sub/b.mp4", "elsewhere/secret.txt",
                             "elsewhere/c.mp4"}) {
      std::ofstream(root_ / file) << "x";
    }
    fs::create_symlink(root_ / "elsewhere" / "secret.txt", root_ / "media" / "link-out.txt");
    fs::create_symlink(root_ / "media", root_ / "media-link");
    // resolve answers with canonical paths, and the temporary folder may itself lie behind a link,
    // so expected values are built from the canonical root.
    canonical_root_ = fs::canonical(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  fs::path canonical_root_;
  AssetScope scope_;
};

TEST_F(AssetScopeTest, starts_empty) {
  EXPECT_FALSE(scope_.resolve(root_ / "media" / "a.mp4"));
}

TEST_F(AssetScopeTest, allowing_a_file_and_its_folder_admits_its_siblings_but_not_sub_folders) {
  ASSERT_TRUE(scope_.allow_file(root_ / "media" / "a.mp4"));
  ASSERT_TRUE(scope_.allow_directory(root_ / "media"));
  EXPECT_EQ(scope_.resolve(root_ / "media" / "a.mp4"), canonical_root_ / "media" / "a.mp4");
  EXPECT_EQ(scope_.resolve(root_ / "media" / "a.srt"), canonical_root_ / "media" / "a.srt");
  // A folder grant covers its direct children only, not deeper folders.
  EXPECT_FALSE(scope_.resolve(root_ / "media" / "sub" / "b.mp4"));
  EXPECT_FALSE(scope_.resolve(root_ / "elsewhere" / "c.mp4"));
}

TEST_F(AssetScopeTest, a_file_grant_alone_admits_only_that_file) {
  ASSERT_TRUE(scope_.allow_file(root_ / "media" / "a.mp4"));
  EXPECT_TRUE(scope_.resolve(root_ / "media" / "a.mp4"));
  EXPECT_FALSE(scope_.resolve(root_ / "media" / "a.srt"));
}

TEST_F(AssetScopeTest, a_link_leading_outside_the_scope_is_refused) {
  ASSERT_TRUE(scope_.allow_directory(root_ / "media"));
  // The link's name sits in the granted folder, but resolve judges the file it leads to.
  EXPECT_FALSE(scope_.resolve(root_ / "media" / "link-out.txt"));
}

TEST_F(AssetScopeTest, a_grant_through_a_linked_folder_admits_the_real_files) {
  ASSERT_TRUE(scope_.allow_directory(root_ / "media-link"));
  // A grant through the linked folder lands on the real folder, so both spellings resolve to the
  // same canonical file.
  EXPECT_EQ(scope_.resolve(root_ / "media" / "a.srt"), canonical_root_ / "media" / "a.srt");
  EXPECT_EQ(scope_.resolve(root_ / "media-link" / "a.srt"), canonical_root_ / "media" / "a.srt");
}

TEST_F(AssetScopeTest, dot_dot_never_escapes_nor_reaches_granted_files) {
  ASSERT_TRUE(scope_.allow_directory(root_ / "media"));
  EXPECT_FALSE(scope_.resolve(root_ / "media" / ".." / "elsewhere" / "secret.txt"));
  // Even a path whose ".." would land on a granted file is refused.
  EXPECT_FALSE(scope_.resolve(root_ / "media" / "sub" / ".." / "a.srt"));
}

TEST_F(AssetScopeTest, relative_and_missing_paths_are_refused) {
  ASSERT_TRUE(scope_.allow_directory(root_ / "media"));
  EXPECT_FALSE(scope_.resolve("media/a.mp4"));
  EXPECT_FALSE(scope_.resolve(root_ / "media" / "missing.mp4"));
}

TEST_F(AssetScopeTest, granting_a_missing_path_fails_with_its_name) {
  const auto granted = scope_.allow_file(root_ / "media" / "missing.mp4");
  ASSERT_FALSE(granted);
  // The error text names the path, so a caller can report which grant failed.
  EXPECT_NE(granted.error().find("missing.mp4"), std::string::npos);
}

}  // namespace
}  // namespace ardevo::gtk
