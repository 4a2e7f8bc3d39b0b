/*
 * Exercises the folder browser against real temporary folders: how list_browser_dir orders and
 * filters entries, computes the parent, reports errors and handles undecodable names, and what
 * shape listing_to_json and places_to_json give the answer. The KnownFolders fixture points HOME
 * and XDG_CONFIG_HOME at one temporary home for the whole suite and reloads GLib's cached special
 * folders. Its tests therefore rely on that setup running before them.
 */
#include "files/listing.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "files/places.h"
#include "test_support.h"

namespace ardevo {
namespace {

using testing::TempDir;
using testing::write_file;

// Prefixing each name with its kind lets one vector comparison check both the order and whether
// each entry was taken as a folder or a file.
std::vector<std::string> names_of(const BrowserListing& listing) {
  std::vector<std::string> names;
  for (const auto& entry : listing.entries) names.push_back((entry.is_dir ? "dir:" : "file:") + entry.name);
  return names;
}

TEST(Listing, folders_first_then_browsable_files_in_natural_order) {
  TempDir dir;
  write_file(dir / "a.txt", "12345");
  write_file(dir / "b.exe", "x");
  write_file(dir / "c.mp4", "xx");
  write_file(dir / "a.mp3", "x");
  write_file(dir / "desktop.ini", "x");
  write_file(dir / "Thumbs.db", "x");
  write_file(dir / "my thumbs.db.txt", "x");
  std::filesystem::create_directory(dir / "img");
  std::filesystem::create_directory(dir / ".git");
  std::filesystem::create_directory(dir / "track10");
  std::filesystem::create_directory(dir / "track9");
  std::filesystem::create_directory(dir / "z");
  // A link to a folder is listed as a folder and a link to a file as a file. A link whose target
  // is missing is left out of the listing.
  std::filesystem::create_directory_symlink(dir / "img", dir / "link-to-img");
  std::filesystem::create_symlink(dir / "missing.mp4", dir / "broken.mp4");
  std::filesystem::create_symlink(dir / "c.mp4", dir / "d-link.mp4");

  // The expected list lacks .git, desktop.ini, Thumbs.db and b.exe. "my thumbs.db.txt" stays,
  // because a hidden name must match the whole name. track9 comes before track10 because digit
  // runs compare by value.
  const auto listing = list_browser_dir(dir.str(), false);
  ASSERT_TRUE(listing) << listing.error();
  const std::vector<std::string> expected = {"dir:img",       "dir:link-to-img", "dir:track9",
                                             "dir:track10",   "dir:z",           "file:a.mp3",
                                             "file:a.txt",    "file:c.mp4",      "file:d-link.mp4",
                                             "file:my thumbs.db.txt"};
  EXPECT_EQ(names_of(*listing), expected);
  EXPECT_EQ(listing->path, dir.str());
  EXPECT_EQ(listing->parent, dir.path().parent_path().string());
  // Each entry path is the listed folder, then "/", then the name, and no folder carries a size.
  for (const auto& entry : listing->entries) {
    EXPECT_EQ(entry.path, dir.str() + "/" + entry.name);
    if (entry.is_dir) {
      EXPECT_FALSE(entry.size_bytes);
    }
  }
  // Index 6 is a.txt and index 8 is d-link.mp4 in the expected order. The link reports the 2 bytes
  // of c.mp4, so sizes come from the link's target.
  EXPECT_EQ(listing->entries[6].size_bytes, 5u);  // a.txt
  EXPECT_EQ(listing->entries[8].size_bytes, 2u);  // the link's target

  // Showing hidden entries brings back .git, which comes first among the folders, while the file
  // filter still applies.
  const auto hidden = list_browser_dir(dir.str(), true);
  ASSERT_TRUE(hidden);
  const auto all = names_of(*hidden);
  EXPECT_EQ(all.front(), "dir:.git");
  EXPECT_NE(std::find(all.begin(), all.end(), "file:a.mp3"), all.end());
  EXPECT_EQ(std::find(all.begin(), all.end(), "file:desktop.ini"), all.end());  // not browsable
}

TEST(Listing, json_has_the_answer_shape) {
  TempDir dir;
  write_file(dir / "a.txt", "abc");
  std::filesystem::create_directory(dir / "sub");
  // The trailing slash is kept in "path", but the parent is still the folder above dir, not dir
  // itself.
  const auto json = listing_to_json(*list_browser_dir(dir.str() + "/", false));
  EXPECT_EQ(json["path"], dir.str() + "/");
  EXPECT_EQ(json["parent"], dir.path().parent_path().string());
  ASSERT_EQ(json["entries"].size(), 2u);
  EXPECT_EQ(json["entries"][0]["kind"], "dir");
  // A folder's missing size is written as an explicit JSON null, not left out.
  EXPECT_TRUE(json["entries"][0]["size_bytes"].is_null());
  EXPECT_EQ(json["entries"][1]["path"], dir.str() + "/a.txt");
  EXPECT_EQ(json["entries"][1]["kind"], "file");
  EXPECT_EQ(json["entries"][1]["size_bytes"], 3);
}

TEST(Listing, root_has_no_parent_and_missing_folders_fail) {
  const auto root = list_browser_dir("/", false);
  ASSERT_TRUE(root);
  EXPECT_FALSE(root->parent);

  TempDir dir;
  write_file(dir / "file.txt", "x");
  // A regular file, a missing name and a path with a leading space all give the same message. The
  // leading space shows that a path which isn't blank is not trimmed.
  for (const auto& path : std::vector<std::string>{dir.str() + "/file.txt", dir.str() + "/absent", " " + dir.str()}) {
    const auto listing = list_browser_dir(path, false);
    ASSERT_FALSE(listing) << path;
    EXPECT_EQ(listing.error(), "Folder not found");
  }
}

TEST(Listing, names_that_are_not_utf8_are_answered_with_replacement_characters) {
  TempDir dir;
  // 0xFF can never appear in UTF-8, so this file name is not valid UTF-8.
  write_file(dir / "bad\xFFname.mp3", "x");
  const auto listing = list_browser_dir(dir.str(), false);
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->entries.size(), 1u);
  EXPECT_EQ(listing->entries[0].name, "bad\uFFFDname.mp3");
}

TEST(Listing, hidden_names) {
  // Dot names and the two system file names count as hidden, compared without case, and only when
  // they match the whole name. An empty name is not hidden.
  EXPECT_FALSE(is_hidden_entry(""));
  EXPECT_TRUE(is_hidden_entry(".git"));
  EXPECT_TRUE(is_hidden_entry("DESKTOP.INI"));
  EXPECT_TRUE(is_hidden_entry("Thumbs.db"));
  EXPECT_FALSE(is_hidden_entry(" thumbs.db"));
  EXPECT_FALSE(is_hidden_entry("thumbs.db.txt"));
}

// The user's special folders come from $XDG_CONFIG_HOME/user-dirs.dirs;
// GLib caches them, so the suite reloads them after pointing there.
class KnownFolders : public ::testing::Test {
 protected:
  // Desktop and Music point at folders that are created here, while Videos points at a folder that
  // never exists.
  static void SetUpTestSuite() {
    home_ = new TempDir();
    std::filesystem::create_directories(home_->path() / "config");
    std::filesystem::create_directories(home_->path() / "Desk");
    std::filesystem::create_directories(home_->path() / "Music");
    write_file(home_->path() / "config" / "user-dirs.dirs",
               "XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n"
               "XDG_VIDEOS_DIR=\"$HOME/Gone\"\n");
    // The third argument 1 overwrites the current values. The GLib reload that follows is needed
    // because GLib has already cached the old locations.
    setenv("HOME", home_->str().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_->path() / "config").c_str(), 1);
    g_reload_user_special_dirs_cache();
  }
  static void TearDownTestSuite() { delete home_; }
  static TempDir* home_;
};
TempDir* KnownFolders::home_ = nullptr;

TEST_F(KnownFolders, places_list_the_six_known_folders_then_present_volumes) {
  TempDir stick;
  // The first two volumes are mounted at the existing stick folder. The third mount point doesn't
  // exist, so that volume is dropped and only two devices appear.
  const std::vector<RemovableVolume> volumes = {
      {"1234-ABCD", "DATA ", "sdb1", stick.str()},
      {"sdc1", "", "sdc1", stick.str()},
      {"no-medium", "CARD", "sdd1", stick.str() + "/missing"},
  };
  const auto json = places_to_json(list_browser_places(volumes));
  EXPECT_EQ(json["platform"], "linux");
  const auto& places = json["places"];
  // The six known folders plus the two present volumes make 8 places.
  ASSERT_EQ(places.size(), 8u);
  const std::vector<std::string> ids = {"desktop", "downloads", "documents", "pictures",
                                        "music",   "videos",    "usb-1234-ABCD", "usb-sdc1"};
  for (std::size_t i = 0; i < places.size(); ++i) {
    EXPECT_EQ(places[i]["id"], ids[i]);
    // "available" is true exactly when "path" is not null, for the folders and the volumes alike.
    EXPECT_EQ(places[i]["available"], !places[i]["path"].is_null());
    EXPECT_EQ(places[i]["group"], i < 6 ? "favorites" : "devices");
  }
  EXPECT_EQ(places[0]["label"], "Desktop");
  EXPECT_EQ(places[0]["path"], home_->str() + "/Desk");
  EXPECT_EQ(places[4]["path"], home_->str() + "/Music");
  EXPECT_TRUE(places[5]["path"].is_null());  // the configured Videos folder is gone
  // The label is the volume label as given, with its trailing space kept, followed by the device
  // in parentheses. An empty label falls back to "USB". The id is "usb-" plus the first field.
  EXPECT_EQ(places[6]["label"], "DATA  (sdb1)");
  EXPECT_EQ(places[6]["path"], stick.str());
  EXPECT_EQ(places[7]["label"], "USB (sdc1)");
}

TEST_F(KnownFolders, a_blank_path_lists_the_desktop) {
  write_file(home_->path() / "Desk" / "clip.mp4", "x");
  // U+3000 is an ideographic space, so blank means whitespace in the Unicode sense, not just ASCII
  // spaces.
  for (const char* blank : {"", "  ", "\u3000"}) {
    const auto listing = list_browser_dir(blank, false);
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_EQ(listing->path, home_->str() + "/Desk");
    ASSERT_EQ(listing->entries.size(), 1u);
  }
  EXPECT_EQ(desktop_dir(), home_->str() + "/Desk");
}

}  // namespace
}  // namespace ardevo
