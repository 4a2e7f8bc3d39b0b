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
    canonical_root_ = fs::canonical(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  fs::path canonical_root_;
  AssetScope scope_;
};

TEST_F(AssetScopeTest, StartsEmpty) {
  EXPECT_FALSE(scope_.resolve(root_ / "media" / "a.mp4"));
}

TEST_F(AssetScopeTest, AllowingAFileAndItsFolderAdmitsItsSiblingsButNotSubFolders) {
  ASSERT_TRUE(scope_.allow_file(root_ / "media" / "a.mp4"));
  ASSERT_TRUE(scope_.allow_directory(root_ / "media"));
  EXPECT_EQ(scope_.resolve(root_ / "media" / "a.mp4"), canonical_root_ / "media" / "a.mp4");
  EXPECT_EQ(scope_.resolve(root_ / "media" / "a.srt"), canonical_root_ / "media" / "a.srt");
  EXPECT_FALSE(scope_.resolve(root_ / "media" / "sub" / "b.mp4"));
  EXPECT_FALSE(scope_.resolve(root_ / "elsewhere" / "c.mp4"));
}

TEST_F(AssetScopeTest, AFileGrantAloneAdmitsOnlyThatFile) {
  ASSERT_TRUE(scope_.allow_file(root_ / "media" / "a.mp4"));
  EXPECT_TRUE(scope_.resolve(root_ / "media" / "a.mp4"));
  EXPECT_FALSE(scope_.resolve(root_ / "media" / "a.srt"));
}

TEST_F(AssetScopeTest, ALinkLeadingOutsideTheScopeIsRefused) {
  ASSERT_TRUE(scope_.allow_directory(root_ / "media"));
  EXPECT_FALSE(scope_.resolve(root_ / "media" / "link-out.txt"));
}

TEST_F(AssetScopeTest, AGrantThroughALinkedFolderAdmitsTheRealFiles) {
  ASSERT_TRUE(scope_.allow_directory(root_ / "media-link"));
  EXPECT_EQ(scope_.resolve(root_ / "media" / "a.srt"), canonical_root_ / "media" / "a.srt");
  EXPECT_EQ(scope_.resolve(root_ / "media-link" / "a.srt"), canonical_root_ / "media" / "a.srt");
}

TEST_F(AssetScopeTest, DotDotNeverEscapesNorReachesGrantedFiles) {
  ASSERT_TRUE(scope_.allow_directory(root_ / "media"));
  EXPECT_FALSE(scope_.resolve(root_ / "media" / ".." / "elsewhere" / "secret.txt"));
  EXPECT_FALSE(scope_.resolve(root_ / "media" / "sub" / ".." / "a.srt"));
}

TEST_F(AssetScopeTest, RelativeAndMissingPathsAreRefused) {
  ASSERT_TRUE(scope_.allow_directory(root_ / "media"));
  EXPECT_FALSE(scope_.resolve("media/a.mp4"));
  EXPECT_FALSE(scope_.resolve(root_ / "media" / "missing.mp4"));
}

TEST_F(AssetScopeTest, GrantingAMissingPathFailsWithItsName) {
  const auto granted = scope_.allow_file(root_ / "media" / "missing.mp4");
  ASSERT_FALSE(granted);
  EXPECT_NE(granted.error().find("missing.mp4"), std::string::npos);
}

}  // namespace
}  // namespace ardevo::gtk
