/*
 * Pins the path helpers on plain strings, with no file system involved. normalize_path folds dots
 * and repeated slashes, and join_paths concatenates its pieces before normalizing. resolve_paths
 * starts over at the last absolute piece and anchors a relative result at the given folder, and
 * the parent, extension and base-name helpers split off a path's last component.
 */
#include "shell/gtk/path_operations.h"

#include <gtest/gtest.h>

namespace ardevo::gtk {
namespace {

TEST(PathOperations, normalize_folds_dots_and_separators) {
  const std::pair<std::string, std::string> cases[] = {
      {"/a/b/../c/./d/", "/a/c/d"}, {"/../a", "/a"},   {"a/../../b", "../b"},
      {"//a//b", "/a/b"},           {"", "."},         {"/", "/"},
      {"./", "."},                  {"a/..", "."},     {"/a/b/..", "/a"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(normalize_path(path), expected) << path;
}

TEST(PathOperations, join_and_resolve) {
  EXPECT_EQ(join_paths({"/home/me", "Videos", "../clip.mp4"}), "/home/me/clip.mp4");
  // Unlike resolve_paths below, an absolute later piece does not restart the join.
  EXPECT_EQ(join_paths({"/a", "/b"}), "/a/b");
  EXPECT_EQ(join_paths({"", "a"}), "a");
  EXPECT_EQ(resolve_paths({"/a", "b", "/c", "d"}, "/cwd"), "/c/d");
  EXPECT_EQ(resolve_paths({"x", "../y"}, "/cwd/here"), "/cwd/here/y");
  EXPECT_EQ(resolve_paths({}, "/cwd"), "/cwd");
}

TEST(PathOperations, parent_extension_and_base_name) {
  EXPECT_EQ(parent_path_of("/home/me/clip.mp4"), "/home/me");
  EXPECT_EQ(parent_path_of("/clip.mp4"), "/");
  EXPECT_EQ(parent_path_of("clip.mp4"), ".");
  EXPECT_EQ(parent_path_of("/"), "/");
  EXPECT_EQ(extension_of("/m/clip.MP4"), ".MP4");
  EXPECT_EQ(extension_of("/m/archive.tar.gz"), ".gz");
  // A leading dot starts a hidden name rather than an extension, and a dot in a folder name is not
  // counted.
  EXPECT_EQ(extension_of("/m/.bashrc"), "");
  EXPECT_EQ(extension_of("/m/name"), "");
  EXPECT_EQ(extension_of("/m.d/name"), "");
  EXPECT_EQ(base_name_of("/home/me/clip.mp4"), "clip.mp4");
  EXPECT_EQ(base_name_of("/home/me/"), "me");
  EXPECT_EQ(base_name_of("/home/me/clip.mp4", ".mp4"), "clip");
  // The suffix is stripped only when a name is left over.
  EXPECT_EQ(base_name_of("/home/me/.mp4", ".mp4"), ".mp4");
}

}  // namespace
}  // namespace ardevo::gtk
